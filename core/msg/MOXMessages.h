// The host's named messages. Every error and information text of the host
// comes from a message holder (the engine's holder class, ZELMessages.h): a
// name, a fixed default text and, once a script has assigned one, a
// replacement. The 138 holders of the table below register with the message
// mapper, so that scripts (System.assignMessage, the message-map script
// "msgmap.zel") can replace any of them by name; the names are the keys,
// letter for letter, misspellings included ("Cannnot", "Ommit", "Occured",
// "Hander"), because existing message-map scripts address them so.
//
// The holders are made before the program's entry, after the engine's own
// messages (ZEL_STARTUP_HOST_MESSAGES), in table order; the message-map script
// lists them in that order after the engine's. Three more holders, the about
// and version texts, are made after them but not registered: no script can
// replace them.
//
// Texts hold the placeholders "%1" and "%2" (MOXFormatMessage); "%%" stands
// for one percent sign.

#pragma once

#include "script/runtime/ZELMessages.h"

// clang-format off
#define MOX_HOST_MESSAGES(X) \
    X(MOXScriptExceptionRaised, u"スクリプトで例外が発生しました") \
    X(MOXHardwareExceptionRaised, u"ハードウェア例外が発生しました") \
    X(MOXMainCDPName, u"スクリプトエディタ (メイン)") \
    X(MOXExceptionCDPName, u"スクリプトエディタ (例外通知)") \
    X(MOXCannnotLocateUIDLLForFolderSelection, u"フォルダ/アーカイブの選択画面を表示しようとしましたが pvdevui.dll が見つからないので表示できません.\n実行するフォルダ/アーカイブはコマンドラインの引数として指定してください") \
    X(MOXInvalidUIDLL, u"pvdevui.dll が異常か、バージョンが一致しません") \
    X(MOXInvalidBPP, u"無効な色深度が指定されました") \
    X(MOXCannotLoadPlugin, u"プラグイン %1 を読み込めません") \
    X(MOXNotValidPlugin, u"%1 は有効なプラグインではありません") \
    X(MOXPluginUninitFailed, u"プラグインの終了処理に失敗しました") \
    X(MOXCannnotLinkPluginWhilePluginLinking, u"プラグインの接続処理中に別のプラグインを接続することはできません") \
    X(MOXNotSusiePlugin, u"異常な Susie プラグインです") \
    X(MOXSusiePluginError, u"Susie プラグインでエラーが発生しました/エラーコード %1") \
    X(MOXCannotReleasePlugin, u"指定されたプラグインは使用中のため解放できません") \
    X(MOXNotLoadedPlugin, u"%1 は読み込まれていません") \
    X(MOXCannotAllocateBitmapBits, u"ビットマップ用メモリを確保できません/%1(size=%2)") \
    X(MOXScanLineRangeOver, u"スキャンライン %1 は範囲(0～%2)を超えています") \
    X(MOXPluginError, u"プラグインでエラーが発生しました/%1") \
    X(MOXInvalidCDDADrive, u"指定されたドライブは CD-DA ドライブとして使用できません") \
    X(MOXCDDADriveNotFound, u"CD-DA を再生できるドライブが見つかりません") \
    X(MOXMCIError, u"MCI でエラーが発生しました : %1") \
    X(MOXInvalidSMF, u"有効な SMF ファイルではありません : %1") \
    X(MOXMalformedMIDIMessage, u"MIDI メッセージの形式が正しくありません") \
    X(MOXCannotInitDirectSound, u"DirectSound を初期化できません : %1") \
    X(MOXCannotCreateDSSecondaryBuffer, u"DirectSound セカンダリバッファを作成できません : %1/%2") \
    X(MOXInvalidLoopInformation, u"ループ情報 %1 は異常です") \
    X(MOXNotChildMenuItem, u"指定されたメニュー項目はこのメニュー項目の子ではありません") \
    X(MOXCannotInitDirectDraw, u"DirectDraw を初期化できません : %1") \
    X(MOXCannotFindDisplayMode, u"適合する画面モードが見つかりません : %1") \
    X(MOXCannotSwitchToFullScreen, u"フルスクリーンに切り替えられません : %1") \
    X(MOXInvalidPropertyInFullScreen, u"フルスクリーン中では操作できないプロパティを設定しようとしました") \
    X(MOXInvalidMethodInFullScreen, u"フルスクリーン中では操作できないメソッドを呼び出そうとしました") \
    X(MOXCannotLoadCursor, u"マウスカーソル %1 の読み込みに失敗しました") \
    X(MOXCannotLoadPvMovieDLL, u"ビデオ/Shockwave Flash を再生するためには pvmovie.dll / pvflash.dll が必要ですが 読み込むことができません") \
    X(MOXInvalidPvMovieDLL, u"pvmovie.dll/pvflash.dll が異常か 対応できないバージョンです") \
    X(MOXErrorInPvMovieDLL, u"pvmovie.dll/pvflash.dll 内でエラーが発生しました/%1") \
    X(MOXWindowAlreadyMissing, u"ウィンドウはすでに存在していません") \
    X(MOXPrerenderedFontMappingFailed, u"レンダリング済みフォントのマッピングに失敗しました : %1") \
    X(MOXConfigFailTempExeNotErased, u"%1 の終了を確認できないため、これを削除できませんでした(このファイルは削除して結構です)") \
    X(MOXPluginUnboundFunctionError, u"プラグインから関数 %1 を要求されましたが、その関数は本体内に存在しません。プラグインと本体のバージョンが正しく対応しているか確認してください") \
    X(MOXExceptionHadBeenOccured, u" = (例外発生)") \
    X(MOXConsoleResult, u"コンソール : ") \
    X(MOXInternalError, u"内部エラーが発生しました: at %1 line %2") \
    X(MOXInvalidParam, u"不正なパラメータです") \
    X(MOXWarnDebugOptionEnabled, u"-debug オプションが指定されているため、現在 Plavenoはデバッグモードで動作しています。デバッグモードでは十分な実行速度が出ない場合があるので注意してください") \
    X(MOXCommandLineParamIgnoredAndDefaultUsed, u"コマンドラインパラメータ %1 に指定された値 %2 は無効のためデフォルトの設定を用います") \
    X(MOXInvalidCommandLineParam, u"コマンドラインパラメータ %1 に指定された値 %2 は無効です") \
    X(MOXNotImplemented, u"未実装の機能を呼び出そうとしました") \
    X(MOXCannotOpenStorage, u"ストレージ %1 を開くことができません") \
    X(MOXCannotFindStorage, u"ストレージ %1 が見つかりません") \
    X(MOXCannotOpenStorageForWrite, u"ストレージ %1 を書き込み用に開くことができません。ファイルが書き込み禁止になっていないか、あるいはファイルに書き込み権限があるかどうか、あるいはそもそもそれが書き込み可能なメディアやファイルなのかを確認してください") \
    X(MOXStorageInArchiveNotFound, u"ストレージ %1 がアーカイブ %2 の中に見つかりません") \
    X(MOXInvalidPathName, u"パス名 %1 は無効な形式です。形式が正しいかどうかを確認してください") \
    X(MOXUnsupportedMediaName, u"\"%1\" は対応していないメディアタイプです") \
    X(MOXCannotUnbindXP3EXE, u"%1 は実行可能ファイルに見えますが、これに結合されたアーカイブを発見できませんでした") \
    X(MOXCannotFindXP3Mark, u"%1 は XP3 アーカイブではないか、対応できない形式です。アーカイブファイルを指定すべき場面で通常のファイルを指定した場合、あるいは対応できないアーカイブファイルを指定した場合などにこのエラーが発生しますので、確認してください") \
    X(MOXMissingPathDelimiterAtLast, u"パス名の最後には '>' または '/' を指定してください (Plaveno２ 2.19 beta 14 よりアーカイブの区切り記号が '#' から '>' に変わりました)") \
    X(MOXFilenameContainsSharpWarn, u"(注意) '#' がファイル名 \"%1\" に含まれています。アーカイブの区切り文字はPlaveno２ 2.19 beta 14 より'#' から '>' に変わりました。もしアーカイブの区切り文字のつもりで '#' を使用した場合は、お手数ですが '>' に変えてください") \
    X(MOXCannotGetLocalName, u"ストレージ名 %1 をローカルファイル名に変換できません。アーカイブファイル内のファイルや、ローカルファイルでないファイルはローカルファイル名に変換できません。") \
    X(MOXReadError, u"読み込みエラーです。ファイルが破損している可能性や、デバイスからの読み込みに失敗した可能性があります") \
    X(MOXWriteError, u"書き込みエラーです") \
    X(MOXSeekError, u"シークに失敗しました。ファイルが破損している可能性や、デバイスからの読み込みに失敗した可能性があります") \
    X(MOXTruncateError, u"ファイルの長さを切り詰めるのに失敗しました") \
    X(MOXInsufficientMemory, u"メモリ確保に失敗しました。") \
    X(MOXUncompressionFailed, u"ファイルの展開に失敗しました。未対応の圧縮形式が指定されたか、あるいはファイルが破損している可能性があります") \
    X(MOXCompressionFailed, u"ファイルの圧縮に失敗しました") \
    X(MOXCannotWriteToArchive, u"アーカイブにデータを書き込むことはできません") \
    X(MOXUnsupportedCipherMode, u"%1 は未対応の暗号化形式か、データが破損しています") \
    X(MOXUnsupportedModeString, u"認識できないモード文字列の指定です(%1)") \
    X(MOXUnknownGraphicFormat, u"%1 は未知の画像形式です") \
    X(MOXCannotSuggestGraphicExtension, u"%1 について適切な拡張子を持ったファイルを見つけられませんでした") \
    X(MOXMaskSizeMismatch, u"マスク画像のサイズがメイン画像のサイズと違います") \
    X(MOXProvinceSizeMismatch, u"領域画像 %1 はメイン画像とサイズが違います") \
    X(MOXImageLoadError, u"画像読み込み中にエラーが発生しました/%1") \
    X(MOXJPEGLoadError, u"JPEG 読み込み中にエラーが発生しました/%1") \
    X(MOXPNGLoadError, u"PNG 読み込み中にエラーが発生しました/%1") \
    X(MOXERILoadError, u"ERI 読み込み中にエラーが発生しました/%1") \
    X(MOXQIMLoadError, u"QIM 読み込み中にエラーが発生しました/%1") \
    X(MOXInvalidImageSaveType, u"無効な保存画像形式です(%1)") \
    X(MOXInvalidOperationFor8BPP, u"8bpp 画像に対しては行えない操作を行おうとしました") \
    X(MOXSpecifyWindow, u"Window クラスのオブジェクトを指定してください") \
    X(MOXSpecifyLayer, u"Layer クラスのオブジェクトを指定してください") \
    X(MOXCannotCreateEmptyLayerImage, u"画像サイズの横幅あるいは縦幅を 0 以下の数に設定することはできません") \
    X(MOXCannotSetPrimaryInvisible, u"プライマリレイヤは不可視にできません") \
    X(MOXCannotMovePrimary, u"プライマリレイヤは移動できません") \
    X(MOXCannotSetParentSelf, u"自分自身を親とすることはできません") \
    X(MOXCannotMoveNextToSelfOrNotSiblings, u"自分自身の前後や親の異なるレイヤの前後に移動することはできません") \
    X(MOXCannotMovePrimaryOrSiblingless, u"プライマリレイヤや兄弟の無いレイヤは前後に移動することはできません") \
    X(MOXCannotMoveToUnderOtherPrimaryLayer, u"別のプライマリレイヤ下にレイヤを移動することはできません") \
    X(MOXInvalidImagePosition, u"レイヤ領域に画像の無い領域が発生しました") \
    X(MOXCannotSetModeToDisabledOrModal, u"すでにモーダルなレイヤの親レイヤ、あるいは不可視/無効なレイヤをモーダルにすることはできません") \
    X(MOXNotDrawableLayerType, u"この type のレイヤでは描画や画像読み込みや画像サイズ/位置の変更/取得はできません") \
    X(MOXSourceLayerHasNoImage, u"転送元レイヤは画像を持っていません") \
    X(MOXUnsupportedLayerType, u"%1 はこの type のレイヤでは使用できません") \
    X(MOXNotDrawableFaceType, u"%1 ではこの face に描画できません") \
    X(MOXCannotConvertLayerTypeUsingGivenDirection, u"指定されたレイヤタイプ変換はできません") \
    X(MOXNegativeOpacityNotSupportedOnThisFace, u"負の不透明度はこの face では指定できません") \
    X(MOXSrcRectOutOfBitmap, u"転送元がビットマップ外の領域を含んでいます。正しい範囲に収まるように転送元を指定してください") \
    X(MOXBoxBlurAreaMustContainCenterPixel, u"矩形ブラーの範囲は必ず(0,0)をその中に含む必要があります。leftとrightが両方とも正の数値、あるいは両方とも負の数値という指定はできません(topとbottomに対しても同様)") \
    X(MOXBoxBlurAreaMustBeSmallerThan16Million, u"矩形ブラーの範囲が大きすぎます。矩形ブラーの範囲は1677万以下である必要があります") \
    X(MOXCannotChangeFocusInProcessingFocus, u"フォーカス変更処理中はフォーカスを新たに変更することはできません") \
    X(MOXWindowHasNoLayer, u"ウィンドウにレイヤがありません") \
    X(MOXWindowHasAlreadyPrimaryLayer, u"ウィンドウにはすでにプライマリレイヤがあります") \
    X(MOXSpecifiedEventNeedsParameter, u"イベント %1 にはパラメータが必要です") \
    X(MOXSpecifiedEventNeedsParameter2, u"イベント %1 にはパラメータ %2 が必要です") \
    X(MOXSpecifiedEventNameIsUnknown, u"イベント名 %1 は未知のイベント名です") \
    X(MOXOutOfRectangle, u"矩形外を指定されました") \
    X(MOXInvalidMethodInUpdating, u"画面更新中はこの機能を実行できません") \
    X(MOXCannotCreateInstance, u"このクラスはインスタンスを作成できません") \
    X(MOXUnknownWaveFormat, u"%1 は対応できない Wave 形式です") \
    X(MOXSpecifyMenuItem, u"MenuItem クラスのオブジェクトを指定してください") \
    X(MOXCurrentTransitionMustBeStopping, u"現在のトランジションを停止させてから新しいトランジションを開始してください。同じレイヤに対して複数のトランジションを同時に実行しようとするとこのエラーが発生します") \
    X(MOXTransHandlerError, u"トランジションハンドラでエラーが発生しました : %1") \
    X(MOXTransAlreadyRegistered, u"トランジション %1 は既に登録されています") \
    X(MOXCannotFindTransHander, u"トランジションハンドラ %1 が見つかりません") \
    X(MOXSpecifyTransitionSource, u"トランジション元を指定してください") \
    X(MOXLayerCannotHaveImage, u"このレイヤは画像を持つことはできません") \
    X(MOXTransitionSourceAndDestinationMustHaveImage, u"トランジション元とトランジション先はともに画像を持っている必要があります") \
    X(MOXCannotLoadRuleGraphic, u"ルール画像 %1 を読み込むことができません") \
    X(MOXSpecifyOption, u"オプション %1 を指定してください") \
    X(MOXTransitionLayerSizeMismatch, u"トランジション元(%1)とトランジション先(%2)のレイヤのサイズが一致しません") \
    X(MOXTransitionMutualSource, u"トランジション元のトランジション元が自分自身です") \
    X(MOXHoldDestinationAlphaParameterIsNowDeprecated, u"警告 : メソッド %1 の %2 番目に渡された hda パラメータは、Plaveno２ 2.23 beta 2 より無視されるようになりました。代わりに Layer.holdAlpha プロパティを用いてください。") \
    X(MOXCannotConnectMultipleWaveSoundBufferAtOnce, u"複数の WaveSoundBuffer を一つのフィルタで同時に使用することはできません") \
    X(MOXInvalidWindowSizeMustBeIn64to32768, u"window は 64～32768 の範囲の 2 の累乗で無ければなりません") \
    X(MOXInvalidOverlapCountMustBeIn2to32, u"overlap は 2～32 の範囲の 2 の累乗で無ければなりません") \
    X(MOXNOVNoLine, u"読み込もうとしたシナリオファイル %1 は空です") \
    X(MOXNOVCannotOmmitFirstLabelName, u"シナリオファイルの最初のラベル名は省略できません") \
    X(MOXNOVLabelNotFound, u"シナリオファイル %1 内にラベル %2 が見つかりません") \
    X(MOXNOVInlineScriptNotEnd, u"[endscript] または @endscript が見つかりません") \
    X(MOXNOVSyntaxError, u"タグの文法エラーです。'[' や ']' の対応、\" と \" の対応、スペースの入れ忘れ、余分な改行、macro ～ endmacro の対応、必要な属性の不足などを確認してください") \
    X(MOXNOVMacroEntityNotAvailable, u"マクロエンティティはマクロ外では使用できません") \
    X(MOXNOVCallStackUnderflow, u"return タグが call タグと対応していません ( return タグが多い )") \
    X(MOXNOVReturnLostSync, u"シナリオファイルに変更があったため return の戻り先位置を特定できません") \
    X(MOXNOVSpecifyNOVParser, u"NOVParser クラスのオブジェクトを指定してください") \
    X(MOXNOVMalformedSaveData, u"栞データが異常です。データが破損している可能性があります") \
    X(MOXLabelOrScriptInMacro, u"ラベルや iscript はマクロ中に記述できません") \
    X(MOXUnknownMacroName, u"マクロ \"%1\" は登録されていません")
// clang-format on

namespace MOX {

// Uses the same table as the definitions in MOXMessages.cpp, so a new row gets its declaration and
// its definition together and the two lists cannot differ. The text parameter is dropped here:
// changing a default text alters no declaration, though sources that include this header still see
// the changed table. The type is written with its namespace because a using declaration in a
// header would reach all who include it.
#define MOX_DECLARE_MESSAGE(name, text) extern ZEL::tZELMessageHolder name;
// To add a message, add a row with a unique name; the name becomes both a variable in this
// namespace and the script key. A row's place matters, since it fixes the order of construction
// and of the message-map listing. Each row but the last needs its closing backslash, with nothing
// after it, or the macro ends early. Commas inside a text do no harm, being within a string
// literal, but a quotation mark must be escaped. The placeholders must suit the callers: a text
// with "%2" raised through the one-argument form shows "%2" unchanged.
MOX_HOST_MESSAGES(MOX_DECLARE_MESSAGE)
#undef MOX_DECLARE_MESSAGE

// Not registered. The about text and the one-line version text take the
// program's version as %1 and the script language's as %2.
extern ZEL::tZELMessageHolder MOXAboutString;
// Holders are passed straight to functions that take a const zel_char pointer, as
// MOXFormatVersionInformation does with this one. This text needs the two-argument form of
// MOXFormatMessage, with the program's version first; the one-argument form would leave "%2"
// standing, and the form of MOXThrowExceptionMessage without arguments would leave both.
extern ZEL::tZELMessageHolder MOXVersionInformation;
// Written to the important log when the Debug class is made.
extern ZEL::tZELMessageHolder MOXVersionInformation2;

} // namespace MOX
