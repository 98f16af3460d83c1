// The settings dialog that "-userconf" shows for the program's own options.
// For now it lists the options that the settings dialog will offer, from the
// options description; choosing values and writing the user's option file
// come with the configuration tools.

#pragma once

#include "forms/win32/MOXTextForm.h"

namespace MOX {

class TConfSettingsForm : public TMOXTextForm
{
public:
    // userConf: shown for "-userconf", where the page of the program file
    // itself stays hidden; this list has only the user's page anyway.
    explicit TConfSettingsForm(bool userConf);

    // Reads the options of the program file named.
    void InitializeConfig(const ZEL::tZELString& exePath);
};

} // namespace MOX
