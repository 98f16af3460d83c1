/* A transition provider and its handler written the way a plug-in in C
 * writes them: objects whose first member points at a table of functions in
 * slot order, each taking the object first. The handler fills each piece
 * with one colour through the engine's scan-line provider, reached through
 * its table the same way; its steps and pieces are counted. */

#include "tests/core/visual/MOXTransPluginC.h"

#include <stdlib.h>

/* A provider is created with one reference and hands out handlers, each also starting with one.
   Both kinds of object write to the same caller-owned counts, which also hold the answers the
   provider and handler give, so the counts must outlive every object made here. Starting a
   transition reads the colour from the options and stores it in the new handler. The engine then
   gives the handler a time, passes it pieces to fill and asks whether it has ended. An object
   frees itself when its last reference goes and takes one off the live count. */
typedef struct tCProvider tCProvider;
typedef struct tCHandler tCHandler;
typedef struct tCScanLines tCScanLines;
typedef struct tCOptions tCOptions;

/* The engine's interfaces as tables. */
typedef struct
{
    /* Calls go by position, so the slots not called here must stay: dropping GetWidth would turn a
       GetPitchBytes call into one of another function. */
    int32_t (*AddRef)(tCScanLines*);
    int32_t (*Release)(tCScanLines*);
    int32_t (*GetWidth)(tCScanLines*, int32_t*);
    int32_t (*GetHeight)(tCScanLines*, int32_t*);
    int32_t (*GetPixelFormat)(tCScanLines*, int32_t*);
    int32_t (*GetPitchBytes)(tCScanLines*, int32_t*);
    int32_t (*GetScanLine)(tCScanLines*, int32_t, const void**);
    int32_t (*GetScanLineForWrite)(tCScanLines*, int32_t, void**);
} tCScanLinesTable;
struct tCScanLines
{
    const tCScanLinesTable* Table;
};

typedef struct
{
    /* The table may end after the last slot called here, but may not skip one before it. */
    int32_t (*AddRef)(tCOptions*);
    int32_t (*Release)(tCOptions*);
    int32_t (*GetAsNumber)(tCOptions*, const uint16_t*, int64_t*);
} tCOptionsTable;
struct tCOptions
{
    const tCOptionsTable* Table;
};

typedef struct
{
    /* The order and widths must match the engine's tMOXDivisibleData, which arrives here by
       pointer. */
    int32_t Left, Top, Width, Height;
    tCScanLines* Dest;
    int32_t DestLeft, DestTop;
    tCScanLines* Src1;
    int32_t Src1Left, Src1Top;
    tCScanLines* Src2;
    int32_t Src2Left, Src2Top;
} tCDivisibleData;

/* ----- the handler */

typedef struct
{
    int32_t (*AddRef)(tCHandler*);
    int32_t (*Release)(tCHandler*);
    int32_t (*SetOption)(tCHandler*, tCOptions*);
    int32_t (*StartProcess)(tCHandler*, uint64_t);
    int32_t (*EndProcess)(tCHandler*);
    int32_t (*Process)(tCHandler*, tCDivisibleData*);
    int32_t (*MakeFinalImage)(tCHandler*, tCScanLines**, tCScanLines*, tCScanLines*);
} tCHandlerTable;
struct tCHandler
{
    const tCHandlerTable* Table;
    int32_t RefCount;
    tMOXCPluginCounts* Counts;
    tCOptions* Options;
    /* Read once when the transition starts; a later SetOption replaces Options but leaves the
       colour as it was. */
    uint32_t Color;
    uint64_t Tick;
};

static int32_t HandlerAddRef(tCHandler* self)
{
    return ++self->RefCount;
}

static int32_t HandlerRelease(tCHandler* self)
{
    if (--self->RefCount > 0) return self->RefCount;
    if (self->Options) self->Options->Table->Release(self->Options);
    self->Counts->Live--;
    free(self);
    return 0;
}

static int32_t HandlerSetOption(tCHandler* self, tCOptions* options)
{
    /* The new reference is taken before the old one is dropped, so setting the same options again
       cannot destroy them in between. */
    if (options) options->Table->AddRef(options);
    if (self->Options) self->Options->Table->Release(self->Options);
    self->Options = options;
    return 0;
}

static int32_t HandlerStartProcess(tCHandler* self, uint64_t tick)
{
    self->Tick = tick;
    self->Counts->Starts++;
    return 1;
}

static int32_t HandlerEndProcess(tCHandler* self)
{
    self->Counts->Ends++;
    /* Compares the time of the latest StartProcess: with an EndTick of 100, tick 99 answers 1 and
       tick 100 answers 2. */
    return self->Tick >= self->Counts->EndTick ? 2 : 1;
}

static int32_t HandlerProcess(tCHandler* self, tCDivisibleData* d)
{
    int32_t pitch = 0;
    void* line = 0;
    int32_t y, x;
    /* Counted before the provider is asked for memory, so a piece that fails counts too. */
    self->Counts->Pieces++;
    if (d->Dest->Table->GetPitchBytes(d->Dest, &pitch) < 0) return -1;
    if (d->Dest->Table->GetScanLineForWrite(d->Dest, d->DestTop, &line) < 0) return -1;
    for (y = 0; y < d->Height; ++y) {
        /* The pitch is in bytes and may be negative for bottom-up images, hence the signed step on
           a char pointer. DestLeft is added after the cast, so it counts pixels of four bytes; the
           destination must be 32 bits deep. */
        uint32_t* row = (uint32_t*)((char*)line + (ptrdiff_t)y * pitch) + d->DestLeft;
        for (x = 0; x < d->Width; ++x)
            row[x] = self->Color;
    }
    return 0;
}

static int32_t HandlerMakeFinalImage(tCHandler* self, tCScanLines** dest, tCScanLines* src1,
                                     tCScanLines* src2)
{
    (void)self;
    (void)src1;
    /* The second source itself becomes the final image, and no reference is added for the caller. */
    if (dest) *dest = src2;
    return 0;
}

static const tCHandlerTable kHandlerTable = {
        HandlerAddRef,     HandlerRelease, HandlerSetOption,     HandlerStartProcess,
        HandlerEndProcess, HandlerProcess, HandlerMakeFinalImage};

/* ----- the provider */

typedef struct
{
    int32_t (*AddRef)(tCProvider*);
    int32_t (*Release)(tCProvider*);
    int32_t (*GetName)(tCProvider*, const uint16_t**);
    int32_t (*StartTransition)(tCProvider*, tCOptions*, void*, uint8_t, uint32_t, uint32_t,
                               uint32_t, uint32_t, int32_t*, int32_t*, tCHandler**);
} tCProviderTable;
struct tCProvider
{
    /* Must stay the first member: callers treat the object's address as that of an interface and
       find the functions through it. */
    const tCProviderTable* Table;
    int32_t RefCount;
    tMOXCPluginCounts* Counts;
    const uint16_t* Name;
};

static int32_t ProviderAddRef(tCProvider* self)
{
    return ++self->RefCount;
}

static int32_t ProviderRelease(tCProvider* self)
{
    if (--self->RefCount > 0) return self->RefCount;
    self->Counts->Live--;
    free(self);
    return 0;
}

static int32_t ProviderGetName(tCProvider* self, const uint16_t** name)
{
    if (!name) return -1;
    *name = self->Name;
    return 0;
}

static int32_t ProviderStartTransition(tCProvider* self, tCOptions* options, void* images,
                                       uint8_t layertype, uint32_t w1, uint32_t h1, uint32_t w2,
                                       uint32_t h2, int32_t* type, int32_t* updatetype,
                                       tCHandler** handler)
{
    static const uint16_t kColor[] = {'c', 'o', 'l', 'o', 'r', 0};
    int64_t color = 0;
    tCHandler* h;
    (void)images;
    (void)layertype;
    (void)w1;
    (void)h1;
    (void)w2;
    (void)h2;
    if (self->Counts->FailStart) return -1;
    /* Both types are reported before the pointers are checked, so a call without a handler pointer
       or options still fills them in and then answers -1. */
    if (type) *type = self->Counts->TransType;
    if (updatetype) *updatetype = self->Counts->UpdateType;
    if (!handler || !options) return -1;
    if (options->Table->GetAsNumber(options, kColor, &color) < 0) color = 0xFF00FF00;
    h = (tCHandler*)calloc(1, sizeof *h);
    if (!h) return -1;
    h->Table = &kHandlerTable;
    h->RefCount = 1;
    h->Counts = self->Counts;
    /* Keeps the low 32 bits: 0xFF123456 arrives as a positive 64-bit number and comes out
       unchanged. */
    h->Color = (uint32_t)color;
    /* Gives the handler a reference of its own, so the options stay alive after the caller
       releases them. Options is still null from calloc, so nothing is released here. */
    HandlerSetOption(h, options);
    self->Counts->Live++;
    *handler = h;
    return 0;
}

static const tCProviderTable kProviderTable = {ProviderAddRef, ProviderRelease, ProviderGetName,
                                               ProviderStartTransition};

void* MOXTestCreateCProvider(const uint16_t* name, tMOXCPluginCounts* counts)
{
    tCProvider* p = (tCProvider*)calloc(1, sizeof *p);
    /* Returns before the live count is raised, so a failed creation leaves the counts untouched. */
    if (!p) return 0;
    p->Table = &kProviderTable;
    p->RefCount = 1;
    p->Counts = counts;
    p->Name = name;
    counts->Live++;
    return p;
}
