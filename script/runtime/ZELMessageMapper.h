// The message mapper: the registry that finds a message holder by its name,
// for the engine's messages and the host's alike. Through it a script replaces
// the text of any message by name, and the whole set is written out as the
// message-map script, whose running assigns every text again.
//
// The mapper exists from the first holder's construction to the last holder's
// destruction. Its order is that of each name's latest registration, and it
// is the order of the script's lines. No function of the mapper raises: an
// unknown name gives false, the empty string or no effect, and so does every
// function while there is no mapper.

#pragma once

#include "script/runtime/ZELString.h"

namespace ZEL {

class tZELMessageHolder;

void ZELMessageMapperAddRef();
void ZELMessageMapperRelease();
// A name registered again refers to the new holder and moves to the end.
void ZELMessageMapperRegister(const zel_char* name, tZELMessageHolder* holder);
void ZELMessageMapperUnregister(const zel_char* name);
// Gives the named message a copy of the text; false for an unknown name.
bool ZELMessageMapperAssign(const zel_char* name, const zel_char* text);
// The named message's current text; empty for an unknown name.
tZELString ZELGetMessageMapMessage(const zel_char* name);
// One line per message, in the mapper's order:
//   TAB r("<name>", "<text>"); CR LF
// with the name and the text escaped as C strings.
tZELString ZELMessageMapperCreateScript();

} // namespace ZEL
