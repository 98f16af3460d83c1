// The engine's named messages. Every text the engine shows to a person comes
// from a message holder: a name, a fixed default text and, once a game or its
// message-map script has assigned one, a replacement text. Engine code reads
// the text at the moment it uses it, so an assignment takes effect from the
// next use on. The host's own messages use the same holder class and the same
// message mapper, which registers every holder by its name.
//
// Texts may hold the placeholders "%1" to "%4", which the user of a message
// fills (see ZELFillPlaceholders).
//
// Any thread may read a message (a worker that raises an error) while a
// script assigns a new text on the GUI thread. A reader gets a plain pointer
// and may still use it after the assignment, so a replaced text is not freed
// at once: it is kept until the holder goes, and the current text is switched
// atomically. Assignments are rare (the message-map script, a script's
// explicit assignment), so the kept texts stay few.
//
// The holders are static objects that register themselves, and the mapper's
// order is their registration order. So that the message-map script lists the
// engine's messages first and the host's after them whatever the link order,
// both tables are made at fixed start-up priorities, before every other static
// object.

#pragma once

#include "script/runtime/ZELTypes.h"

#include <atomic>
#include <vector>

// Start-up order (GCC's init_priority: lower first) of the message tables.
#define ZEL_STARTUP_ORDER(n) __attribute__((init_priority(n)))
#define ZEL_STARTUP_ENGINE_MESSAGES 1032
#define ZEL_STARTUP_HOST_MESSAGES 1033

namespace ZEL {

class tZELMessageHolder
{
public:
    // Registers the holder with the message mapper under its name; a holder
    // without a name (null) is not registered and cannot be reached by name.
    tZELMessageHolder(const zel_char* name, const zel_char* defaultText);
    ~tZELMessageHolder();
    tZELMessageHolder(const tZELMessageHolder&) = delete;
    tZELMessageHolder& operator=(const tZELMessageHolder&) = delete;

    const zel_char* GetName() const { return Name; }
    const zel_char* GetDefaultText() const { return DefaultText; }
    // The assigned text when one is set, else the default text; no copy.
    const zel_char* GetText() const
    {
        const zel_char* assigned = AssignedText.load(std::memory_order_acquire);
        return assigned ? assigned : DefaultText;
    }
    operator const zel_char*() const { return GetText(); }

    // Replaces the assigned text by a copy of the given one (an empty text
    // makes the message empty). Through ZELMessageMapperAssign; on the GUI
    // thread only.
    void AssignMessage(const zel_char* text);

private:
    const zel_char* Name;
    const zel_char* DefaultText;
    std::atomic<zel_char*> AssignedText{nullptr};
    // Earlier assigned texts, which readers on other threads may still hold.
    std::vector<zel_char*> Retired;
};

// The engine's messages in table order: the order of their holders'
// construction, and so of the message-map script.
// clang-format off
#define ZEL_ENGINE_MESSAGES(X) \
    X(ZELInternalError, u"内部エラーが発生しました") \
    X(ZELWarning, u"警告: ") \
    X(ZELWarnEvalOperator, u"グローバルでない場所で後置 ! 演算子が使われています(この演算子の挙動はZEL2 version 2.4.1 で変わりましたのでご注意ください)") \
    X(ZELNarrowToWideConversionError, u"ANSI 文字列を UNICODE 文字列に変換できません。現在のコードページで解釈できない文字が含まれてます。正しいデータが指定されているかを確認してください。データが破損している可能性もあります") \
    X(ZELVariantConvertError, u"%1 から %2 へ型を変換できません") \
    X(ZELVariantConvertErrorToObject, u"%1 から Object へ型を変換できません。Object 型が要求される文脈で Object 型以外の値が渡されるとこのエラーが発生します") \
    X(ZELIDExpected, u"識別子を指定してください") \
    X(ZELSubstitutionInBooleanContext, u"論理値が求められている場所で = 演算子が使用されています(== 演算子の間違いですか？代入した上でゼロと値を比較したい場合は、(A=B) != 0 の形式を使うことをお勧めします)") \
    X(ZELCannotModifyLHS, u"不正な代入か不正な式の操作です") \
    X(ZELInsufficientMem, u"メモリが足りません") \
    X(ZELCannotGetResult, u"この式からは値を得ることができません") \
    X(ZELNullAccess, u"null オブジェクトにアクセスしようとしました") \
    X(ZELMemberNotFound, u"メンバ \"%1\" が見つかりません") \
    X(ZELMemberNotFoundNoNameGiven, u"メンバが見つかりません") \
    X(ZELNotImplemented, u"呼び出そうとした機能は未実装です") \
    X(ZELInvalidParam, u"不正な引数です") \
    X(ZELBadParamCount, u"引数の数が不正です") \
    X(ZELInvalidType, u"関数ではないかプロパティの種類が違います") \
    X(ZELSpecifyDicOrArray, u"Dictionary または Array クラスのオブジェクトを指定してください") \
    X(ZELSpecifyArray, u"Array クラスのオブジェクトを指定してください") \
    X(ZELStringDeallocError, u"文字列メモリブロックを解放できません") \
    X(ZELStringAllocError, u"文字列メモリブロックを確保できません") \
    X(ZELMisplacedBreakContinue, u"\"break\" または \"continue\" はここに書くことはできません") \
    X(ZELMisplacedCase, u"\"case\" はここに書くことはできません") \
    X(ZELMisplacedReturn, u"\"return\" はここに書くことはできません") \
    X(ZELStringParseError, u"文字列定数/正規表現/オクテット即値が終わらないままスクリプトの終端に達しました") \
    X(ZELNumberError, u"数値として解釈できません") \
    X(ZELUnclosedComment, u"コメントが終わらないままスクリプトの終端に達しました") \
    X(ZELInvalidChar, u"不正な文字です : '%1'") \
    X(ZELExpected, u"%1 がありません") \
    X(ZELSyntaxError, u"文法エラーです(%1)") \
    X(ZELPPError, u"条件コンパイル式にエラーがあります") \
    X(ZELCannotGetSuper, u"スーパークラスが存在しないかスーパークラスを特定できません") \
    X(ZELInvalidOpecode, u"不正な VM コードです") \
    X(ZELRangeError, u"値が範囲外です") \
    X(ZELAccessDenyed, u"読み込み専用あるいは書き込み専用プロパティに対して行えない操作をしようとしました") \
    X(ZELNativeClassCrash, u"実行コンテキストが違います") \
    X(ZELInvalidObject, u"オブジェクトはすでに無効化されています") \
    X(ZELCannotOmit, u"\"...\" は関数外では使えません") \
    X(ZELCannotParseDate, u"不正な日付文字列の形式です") \
    X(ZELInvalidValueForTimestamp, u"不正な日付・時刻です") \
    X(ZELExceptionNotFound, u"\"Exception\" が存在しないため例外オブジェクトを作成できません") \
    X(ZELInvalidFormatString, u"不正な書式文字列です") \
    X(ZELDivideByZero, u"0 で除算をしようとしました") \
    X(ZELNotReconstructiveRandomizeData, u"乱数系列を初期化できません(おそらく不正なデータが渡されました)") \
    X(ZELSymbol, u"識別子") \
    X(ZELCallHistoryIsFromOutOfZEL2Script, u"[ZELスクリプト管理外]") \
    X(ZELNObjectsWasNotFreed, u"合計 %1 個のオブジェクトが解放されていません") \
    X(ZELObjectCreationHistoryDelimiter, u"\r\n                     ") \
    X(ZELObjectWasNotFreed, u"オブジェクト %1 [%2] が解放されていません。オブジェクト作成時の呼び出し履歴は以下の通りです:\r\n                     %3") \
    X(ZELGroupByObjectTypeAndHistory, u"オブジェクトのタイプとオブジェクト作成時の履歴による分類") \
    X(ZELGroupByObjectType, u"オブジェクトのタイプによる分類") \
    X(ZELObjectCountingMessageGroupByObjectTypeAndHistory, u"%1 個 : [%2]\r\n                     %3") \
    X(ZELObjectCountingMessageZELGroupByObjectType, u"%1 個 : [%2]") \
    X(ZELWarnRunningCodeOnDeletingObject, u"%4: 削除中のオブジェクト %1[%2] 上でコードが実行されています。このオブジェクトの作成時の呼び出し履歴は以下の通りです:\r\n                     %3") \
    X(ZELWriteError, u"書き込みエラーが発生しました") \
    X(ZELReadError, u"読み込みエラーが発生しました。ファイルが破損している可能性や、デバイスからの読み込みに失敗した可能性があります") \
    X(ZELSeekError, u"シークエラーが発生しました。ファイルが破損している可能性や、デバイスからの読み込みに失敗した可能性があります")
// clang-format on

#define ZEL_DECLARE_MESSAGE(name, text) extern tZELMessageHolder name;
ZEL_ENGINE_MESSAGES(ZEL_DECLARE_MESSAGE)
#undef ZEL_DECLARE_MESSAGE

} // namespace ZEL
