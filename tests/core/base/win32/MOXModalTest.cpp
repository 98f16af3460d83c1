// The modal seam in a test run: boxes answer at once from MOX_TEST_MODAL and
// leave their caption and text in the log.

#include "core/base/win32/MOXModal.h"
#include "core/base/MOXLog.h"
#include "tests/core/MOXTestSupport.h"
#include "tests/core/base/win32/MOXModalTestAnswer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace MOX;
using namespace MOXTest;

namespace {

// Calls message boxes and the general modal function with MOX_TEST_MODAL set and removed. While an
// answer is set, a box returns the button that fits its type and logs the decision, and the
// callback that would show a form does not run. With the variable removed the callback runs and
// its own result comes back. LastLogLine fetches a single line, so it has to be called right after
// the box, before anything else is logged.
std::string LastLogLine()
{
    std::string line = U8(MOXGetLastLog(1));
    // The time stamp and its blank before, CR LF after.
    line = line.substr(line.find(' ') + 1);
    return line.substr(0, line.size() - 2);
}

struct tBoxRow
{
    const wchar_t* Answer;
    UINT Type;
    int Expected;
};

// A box with only an OK button returns IDOK even for "cancel", and a Yes/No box turns "cancel"
// into IDNO. Text other than "cancel" counts as ok, as the last row shows.
const tBoxRow kBoxes[] = {
        {L"ok", MB_OK, IDOK},
        {L"cancel", MB_OK, IDOK},
        {L"ok", MB_OKCANCEL | MB_ICONERROR, IDOK},
        {L"cancel", MB_OKCANCEL, IDCANCEL},
        {L"ok", MB_YESNO, IDYES},
        {L"cancel", MB_YESNO, IDNO},
        {L"cancel", MB_YESNOCANCEL, IDCANCEL},
        {L"ok", MB_RETRYCANCEL, IDRETRY},
        {L"cancel", MB_ABORTRETRYIGNORE, IDABORT},
        {L"anything", MB_OKCANCEL, IDOK},
};

TEST(MOXModal, TestAnswerComesAtOnceAndIsLogged)
{
    for (const tBoxRow& row : kBoxes) {
        const tModalTestAnswer answer(row.Answer);
        const auto start = std::chrono::steady_clock::now();
        const int result = MOXMessageBox(nullptr, u"エラーです\nline 2", u"Plaveno", row.Type);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_EQ(result, row.Expected);
        // The log names the decision, not the variable's text or the button: "anything" is logged
        // as ok, and MB_OK with "cancel" returns IDOK but is logged as cancel.
        const bool ok = std::wstring(row.Answer) != L"cancel";
        EXPECT_EQ(LastLogLine(),
                  std::string("(modal) Plaveno : エラーです\nline 2 => ") + (ok ? "ok" : "cancel"));
    }
}

TEST(MOXModal, FormsAreNotShownInATestRun)
{
    const tModalTestAnswer answer(L"cancel");
    bool shown = false;
    const int result = MOXRunModal(u"Settings", u"", 1, 2, [&] {
        shown = true;
        return 1;
    });
    // The callback would return 1, so 2 can only be the cancel result passed in.
    EXPECT_EQ(result, 2);
    EXPECT_FALSE(shown);
}

TEST(MOXModal, WithoutTheVariableTheBoxIsShown)
{
    SetEnvironmentVariableW(L"MOX_TEST_MODAL", nullptr);
    EXPECT_EQ(MOXGetModalTestAnswer(), tMOXModalTestAnswer::None);
    bool shown = false;
    // 7 is neither of the two results passed in, so it must come from the callback.
    EXPECT_EQ(MOXRunModal(u"c", u"t", 1, 2,
                          [&] {
                              shown = true;
                              return 7;
                          }),
              7);
    EXPECT_TRUE(shown);
}

} // namespace
