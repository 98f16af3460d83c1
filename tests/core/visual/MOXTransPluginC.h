/* A transition provider written in C (MOXTransPluginC.c). */

#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct
{
    int32_t Live;      /* providers and handlers alive */
    int32_t Starts;    /* StartProcess calls */
    int32_t Ends;      /* EndProcess calls */
    int32_t Pieces;    /* Process calls */
    uint64_t EndTick;  /* EndProcess answers 2 from this time on */
    int32_t FailStart; /* StartTransition answers -1 */
    int32_t TransType; /* what StartTransition answers */
    int32_t UpdateType;
} tMOXCPluginCounts;

/* A new provider of the name (kept, not copied) with one reference; the
 * handlers it makes fill pieces with the option "color" (0xFF00FF00 when
 * missing). */
void* MOXTestCreateCProvider(const uint16_t* name, tMOXCPluginCounts* counts);

#ifdef __cplusplus
}
#endif
