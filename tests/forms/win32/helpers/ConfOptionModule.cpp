// The plug-in modules of the settings dialog's tests. MOX_MODULE picks what
// a module exports: 1, options of a category "テスト" (a string of at most
// 30 characters, a choice, a type the dialog does not know); 2, one option
// whose text lacks its last line break; 0, no GetOptionDesc. Linked with a
// large file alignment, a module's headers are followed by zeros up to byte
// 4096, where the tests write the has-option marker.

#include <windows.h>

#if MOX_MODULE == 1
extern "C" __declspec(dllexport) const wchar_t* GetOptionDesc()
{
    return L"テスト:名前;名前の説明|testname|string(30),*abc\n"
           L"テスト:モード;モードの説明|testmode|select,*a;エー,b;ビー\n"
           L"テスト:数|testnumber|number,*1\n";
}
#elif MOX_MODULE == 2
extern "C" __declspec(dllexport) const wchar_t* GetOptionDesc()
{
    return L"テスト:末尾;改行なし|testtail|select,*x;エックス";
}
#else
extern "C" __declspec(dllexport) int NoOptionDesc()
{
    return 0;
}
#endif
