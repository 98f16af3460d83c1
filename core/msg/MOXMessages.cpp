/*
 * Gives the host's message holders their storage. The table from the header is expanded into one
 * definition per row, and three more holders follow that are made with a null name. The long about
 * and version texts are single literals joined at compile time from pieces, some of them held in
 * macros so that both texts share them. All the definitions have the same start-up priority, so
 * their order in this source is the order of construction, and moving one changes it. The
 * placeholders stay in the stored texts until MOXVersion.cpp formats them.
 */
#include "core/msg/MOXMessages.h"

namespace MOX {

using ZEL::tZELMessageHolder;

// Defined in table order at the host's start-up priority, so made after the
// engine's messages and in table order, and destroyed in the reverse order.
#define MOX_DEFINE_MESSAGE(name, text)                                                             \
    ZEL_STARTUP_ORDER(ZEL_STARTUP_HOST_MESSAGES) tZELMessageHolder name(u"" #name, text);
// Each row becomes a full definition. The first one, for example, turns into a holder
// MOXScriptExceptionRaised built from u"MOXScriptExceptionRaised" and its Japanese text. The #
// operator makes the key from the identifier itself, so key and variable cannot drift apart, and
// renaming a row also renames the key that scripts use. The empty u"" in front is needed because #
// yields a narrow literal; joined to a u literal, it becomes UTF-16.
MOX_HOST_MESSAGES(MOX_DEFINE_MESSAGE)
#undef MOX_DEFINE_MESSAGE

namespace {

// The compiler fills in the moment this source is translated, so an incremental build that leaves
// this file alone keeps the earlier date and time in both texts below. The pieces are narrow
// literals and take the UTF-16 type from the u literals next to them.
#define MOX_BUILD_TIME __DATE__ " " __TIME__
// Becomes part of both the about text and the version text, and both go through the formatter. A
// "%1", "%2" or "%%" written here would therefore be replaced, not shown as it stands.
#define MOX_RIGHTS "Copyright (C) 2024-2025 the Plaveno developers. All rights reserved."
#define MOX_RULE "------------------------------------------------------------------------------"

// The array is constexpr, so it is complete before any constructor runs at start-up and the holder
// below can be given it whatever its priority. Both placeholders are in the first line: %1 is the
// program's version, %2 the script language's. The text ends with the heading for environment
// information and a line break because MOXFormatAboutString appends the log text directly after
// it; anything added at the end would come between that heading and its content.
constexpr const zel_char kAboutText[] =
        u"Plaveno version %1 ( ZEL version %2 )\r\n"
        u"Compiled on " MOX_BUILD_TIME "\r\n"
        u"" MOX_RIGHTS "\r\n"
        u"Contributors: the Plaveno developers, and everyone who sent reports, tests and "
        u"patches.\r\n"
        u"このソフトウェアは、同梱の使用許諾条件に従う限り、どなたでも無償で使用・再配布することが"
        u"できます。\r\n"
        u"" MOX_RULE "\r\n"
        u"Many thanks to everyone who helped to make this program.\r\n"
        u"This software is based in part on the work of the Independent JPEG Group.\r\n"
        u"Regular expressions: Boost.Regex, Copyright (c) 1998-2022 John Maddock.\r\n"
        u"ERI images: ERINA-Library, by courtesy of its authors.\r\n"
        u"- - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - - -\r\n"
        u"Copyright (C) 1997 - 2002, Makoto Matsumoto and Takuji Nishimura,\r\n"
        u"All rights reserved.\r\n"
        u"\r\n"
        u"Redistribution and use in source and binary forms, with or without\r\n"
        u"modification, are permitted provided that the following conditions\r\n"
        u"are met:\r\n"
        u"\r\n"
        u"  1. Redistributions of source code must retain the above copyright\r\n"
        u"     notice, this list of conditions and the following disclaimer.\r\n"
        u"\r\n"
        u"  2. Redistributions in binary form must reproduce the above copyright\r\n"
        u"     notice, this list of conditions and the following disclaimer in the\r\n"
        u"     documentation and/or other materials provided with the distribution.\r\n"
        u"\r\n"
        u"  3. The names of its contributors may not be used to endorse or promote\r\n"
        u"     products derived from this software without specific prior written\r\n"
        u"     permission.\r\n"
        u"\r\n"
        u"THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS\r\n"
        u"\"AS IS\" AND ANY EXPRESS OR IMPLIED WARRANTIES, INCLUDING, BUT NOT\r\n"
        u"LIMITED TO, THE IMPLIED WARRANTIES OF MERCHANTABILITY AND FITNESS FOR\r\n"
        u"A PARTICULAR PURPOSE ARE DISCLAIMED.  IN NO EVENT SHALL THE COPYRIGHT OWNER OR\r\n"
        u"CONTRIBUTORS BE LIABLE FOR ANY DIRECT, INDIRECT, INCIDENTAL, SPECIAL,\r\n"
        u"EXEMPLARY, OR CONSEQUENTIAL DAMAGES (INCLUDING, BUT NOT LIMITED TO,\r\n"
        u"PROCUREMENT OF SUBSTITUTE GOODS OR SERVICES; LOSS OF USE, DATA, OR\r\n"
        u"PROFITS; OR BUSINESS INTERRUPTION) HOWEVER CAUSED AND ON ANY THEORY OF\r\n"
        u"LIABILITY, WHETHER IN CONTRACT, STRICT LIABILITY, OR TORT (INCLUDING\r\n"
        u"NEGLIGENCE OR OTHERWISE) ARISING IN ANY WAY OUT OF THE USE OF THIS\r\n"
        u"SOFTWARE, EVEN IF ADVISED OF THE POSSIBILITY OF SUCH DAMAGE.\r\n"
        u"" MOX_RULE "\r\n"
        u"環境情報\r\n";

constexpr const zel_char kVersionInformation[] =
        u"Plaveno/%1 (Compiled on " MOX_BUILD_TIME ") ZEL2/%2 " MOX_RIGHTS;

} // namespace

// The null pointer stands where the table rows pass their key, and it is what keeps this holder
// and the two after it out of the reach of scripts. Standing below the table at the same priority,
// they are constructed after its last row.
ZEL_STARTUP_ORDER(ZEL_STARTUP_HOST_MESSAGES) tZELMessageHolder MOXAboutString(nullptr, kAboutText);
ZEL_STARTUP_ORDER(ZEL_STARTUP_HOST_MESSAGES)
tZELMessageHolder MOXVersionInformation(nullptr, kVersionInformation);
// Holds no placeholder, so it can be written out as it is, without a pass through
// MOXFormatMessage.
ZEL_STARTUP_ORDER(ZEL_STARTUP_HOST_MESSAGES)
tZELMessageHolder MOXVersionInformation2(nullptr,
                                         u"バージョン情報の詳細は Ctrl + F12 で閲覧できます");

} // namespace MOX
