// The modal seam's answer for the length of a test step: MOX_TEST_MODAL set
// to the value, and removed again at the end.

#pragma once

#include <windows.h>

namespace MOXTest {

class tModalTestAnswer
{
public:
    explicit tModalTestAnswer(const wchar_t* value)
    {
        SetEnvironmentVariableW(L"MOX_TEST_MODAL", value);
    }
    ~tModalTestAnswer() { SetEnvironmentVariableW(L"MOX_TEST_MODAL", nullptr); }
    tModalTestAnswer(const tModalTestAnswer&) = delete;
    tModalTestAnswer& operator=(const tModalTestAnswer&) = delete;
};

} // namespace MOXTest
