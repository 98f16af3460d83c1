// The scenario reader beside the work underneath, on 4 MiB of UTF-16 text:
//   - loading a scenario file (text reader, line split, label table) beside
//     the text reader's read and a one-pass std::u16string_view splitter;
//   - a label table of 10,000 labels built and each label looked up, beside
//     a std::unordered_map of the same names;
//   - GetNextTag to the end of plain and of tag-heavy text, beside a hand tag
//     scan that fills one Dictionary through the same object interface (one
//     clear, one SetMember per member, with hints), and that scan without the
//     dictionary as the ceiling;
//   - GetNextTag through a three-level macro beside the same text written
//     out, read by the parser and by the hand scan (items per second);
//   - store then restore of a parser with 50 macros, 10 call frames and 5
//     macro-argument levels, beside saveStruct of the same dictionary and
//     Scripts.evalStorage of what it wrote (round trips per second).
// Rates are bytes of UTF-16 text per second unless said otherwise.

#include "bench/MOXBenchFolder.h"
#include "core/base/MOXFile.h"
#include "core/base/MOXOptions.h"
#include "core/base/MOXScriptManager.h"
#include "core/base/MOXStorageMediaManager.h"
#include "core/base/MOXTextStream.h"
#include "core/utils/NOVParserIntf.h"
#include "script/runtime/ZELBuiltinClasses.h"
#include "script/runtime/ZELTextStream.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using namespace MOX;
using namespace ZEL;

namespace {

// 2,097,152 UTF-16 code units of two bytes make the 4 MiB. The generators stop after the first
// whole line that reaches this length, so a text runs over by up to a line or so, while the byte
// rates count this nominal size.
constexpr size_t kTextUnits = (4 << 20) / 2;
constexpr int kLabels = 10000;

// Lines of kana and ASCII, a label now and then.
std::u16string PlainText()
{
    const char16_t* words[] = {u"こんにちは", u"ゲーム", u"シナリオ", u"の", u"セーブ",
                               u"hello ",     u"world",  u"、",       u"。"};
    // The seed is fixed and the words are picked with a plain modulo, so the text is the same in
    // each run and its rates can be compared between runs.
    std::mt19937 random(1);
    std::u16string text;
    int line = 0;
    while (text.size() < kTextUnits) {
        for (int w = 0; w < 8; ++w)
            text += words[random() % std::size(words)];
        text += u"\r\n";
        if (++line % 50 == 0)
            text += u"*label" + std::u16string(1, u'a' + line % 26) + u"|page\r\n";
    }
    return text;
}

// Short text between tags with attributes, and command lines.
std::u16string TagText()
{
    std::mt19937 random(2);
    std::u16string text;
    while (text.size() < kTextUnits) {
        // Each round ends its line before an "@wait" command, because that command has to stand at
        // the start of a line. About one round in four takes that branch, the rest a quoted ruby
        // tag.
        text += u"[font size=20 color='red']あ[l][r]";
        text += random() % 4 == 0 ? u"\r\n@wait time=100 canskip\r\n"
                                  : u"[ruby text=\"かん\"]漢\r\n";
    }
    return text;
}

// Lines of macro calls, or the same text written out: a calls b calls c,
// each adding two characters of its own.
constexpr int kMacroLines = 20000;
// [a] opens [b], which opens [c]; the innermost text comes out first, so one [a] reads as "efgh",
// "cd", "ab". MacroText's written-out line is that result twice, for the two calls on a macro
// line. Change a body and the written-out text must change with it, or the two benchmarks no
// longer read the same characters.
const char16_t* const kMacroBodies[][2] = {
        {u"a", u"[b]ab[macropop]"}, {u"b", u"[c]cd[macropop]"}, {u"c", u"efgh[macropop]"}};

std::u16string MacroText(bool writtenOut)
{
    std::u16string text;
    for (int i = 0; i < kMacroLines; ++i)
        text += writtenOut ? u"efghcdabefghcdab\r\n" : u"[a][a]\r\n";
    return text;
}

// Labels to call from.
std::u16string FrameText()
{
    std::u16string text;
    // Two lines per label, "*f0|page" and its text, up to f19. SavedStateParser jumps to f0 to f9
    // and steps one line on from each.
    for (int i = 0; i < 20; ++i) {
        const std::string label = "*f" + std::to_string(i) + "|page\r\ntext of the label\r\n";
        text.append(label.begin(), label.end());
    }
    return text;
}

// A folder of scenario files (UTF-16LE with its mark) that is the current
// directory while it lives.
class tBenchFolder
{
public:
    tBenchFolder() : Folder("mox-scenario-bench-")
    {
        // The files are written through the folder's full path, so this works before the folder is
        // current. The benchmarks open them by bare name, so MakeCurrent must come before the
        // first load.
        Write("plain.nov", PlainText());
        Write("tags.nov", TagText());
        Write("macros.nov", MacroText(false));
        Write("written.nov", MacroText(true));
        Write("frames.nov", FrameText());
        Folder.MakeCurrent();
    }

private:
    void Write(const char* name, const std::u16string& text)
    {
        std::ofstream out(Folder.Path() / name, std::ios::binary);
        // The byte order mark for little-endian UTF-16. The units are then written as they lie in
        // memory, which agrees with the mark on a little-endian machine.
        out.write("\xFF\xFE", 2);
        out.write(reinterpret_cast<const char*>(text.data()),
                  static_cast<std::streamsize>(text.size() * 2));
    }

    MOXBench::tMOXBenchFolder Folder;
};

tBenchFolder& Folder()
{
    // Made by the first benchmark that asks and kept until the program ends, so the files are
    // written once however many benchmarks run. Callers ask for it ahead of their timing loop to
    // keep that work out of the rates.
    static tBenchFolder folder;
    return folder;
}

// ----- loading

void BM_ScenarioLoad(benchmark::State& state)
{
    Folder();
    for (auto _ : state) {
        // Without this, rounds after the first could be handed the cached scenario instead of
        // loading the file again.
        MOXClearScenarioCache();
        // The flag tells what the string is: false for a storage name, as here, true for the
        // scenario text itself, as in BM_ScenarioLabels.
        auto item = MOXGetScenarioCacheItem(tZELString(u"plain.nov"), false);
        item->BuildLabelTable();
        benchmark::DoNotOptimize(item->GetLineCount());
    }
    MOXClearScenarioCache();
    state.SetBytesProcessed(state.iterations() * kTextUnits * 2);
}
BENCHMARK(BM_ScenarioLoad)->Unit(benchmark::kMillisecond);

void BM_AnchorReadAndSplit(benchmark::State& state)
{
    Folder();
    for (auto _ : state) {
        iZELTextReadStream* reader =
                MOXCreateTextStreamForRead(tZELString(u"plain.nov"), tZELString());
        tZELString text;
        (void)reader->Read(text, 0);
        reader->Destruct();
        // The view and the lines cut from it point into text, so text has to stay alive and
        // unchanged until the round ends.
        const std::u16string_view all(text.c_str(), static_cast<size_t>(text.GetLen()));
        std::vector<std::u16string_view> lines;
        size_t start = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i] == u'\r' || all[i] == u'\n') {
                lines.push_back(all.substr(start, i - start));
                // A CR with an LF after it is one line end. In "ab\r\ncd" the CR at 2 closes "ab",
                // i moves on to the LF at 3 and the next line starts at 4; without the skip the LF
                // would add an empty line.
                if (all[i] == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n') ++i;
                start = i + 1;
            }
        }
        // Takes a last line that has no line end. A text that ends with a line end leaves start at
        // its size and adds nothing.
        if (start < all.size()) lines.push_back(all.substr(start));
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetBytesProcessed(state.iterations() * kTextUnits * 2);
}
BENCHMARK(BM_AnchorReadAndSplit)->Unit(benchmark::kMillisecond);

// ----- labels

const std::u16string& LabelText()
{
    static const std::u16string text = [] {
        std::u16string t;
        for (int i = 0; i < kLabels; ++i) {
            // 100003 is prime and larger than kLabels, so the 10,000 numbers are all different,
            // yet not in rising order: 12 gives 95028 and 13 gives 2944. The largest product, 9999
            // * 7919, still fits an int.
            const std::string name = "*label_" + std::to_string(i * 7919 % 100003) + "\n";
            t.append(name.begin(), name.end());
        }
        return t;
    }();
    return text;
}

void BM_ScenarioLabels(benchmark::State& state)
{
    const tZELString text(LabelText().c_str());
    for (auto _ : state) {
        // Getting the item from the text stays outside the timing; what counts is building the
        // table and looking the labels up.
        state.PauseTiming();
        auto item = MOXGetScenarioCacheItem(text, true);
        state.ResumeTiming();
        item->BuildLabelTable();
        zel_int found = 0;
        for (zel_int i = 0; i < item->GetLineCount(); ++i) {
            const auto& line = item->GetLines()[i];
            // The whole line serves as the label's name, since LabelText writes no "|" part. The
            // result is used without a null test, so the text may hold nothing but labels.
            found += item->FindLabel({line.Start, static_cast<size_t>(line.Length)})->Line;
        }
        benchmark::DoNotOptimize(found);
        state.PauseTiming();
        // The item is released while the clock is stopped, so its release does not count.
        item.Reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_ScenarioLabels)->Unit(benchmark::kMicrosecond);

void BM_AnchorLabelsUnorderedMap(benchmark::State& state)
{
    const std::u16string& text = LabelText();
    std::vector<std::u16string_view> lines;
    // Splits the text before the timing. LabelText ends each label with a line feed, so no tail is
    // left over when find comes back empty.
    for (size_t start = 0, end; (end = text.find(u'\n', start)) != std::u16string::npos;
         start = end + 1)
        lines.push_back(std::u16string_view(text).substr(start, end - start));
    for (auto _ : state) {
        // A new table each round, so growing it from empty and freeing it both count, as do the
        // key strings made for the inserts and the lookups.
        std::unordered_map<std::u16string, int> table;
        for (size_t i = 0; i < lines.size(); ++i)
            table.emplace(std::u16string(lines[i]), static_cast<int>(i));
        int found = 0;
        for (const std::u16string_view line : lines)
            found += table.find(std::u16string(line))->second;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_AnchorLabelsUnorderedMap)->Unit(benchmark::kMicrosecond);

// ----- reading tags

struct tParserEnd
{
    // The parser is ended through its own two calls, Invalidate and then Destroy, not by delete;
    // the unique_ptr runs this only for a parser that is not null.
    void operator()(tZELNI_NOVParser* parser) const
    {
        parser->Invalidate();
        parser->Destroy();
    }
};

void ReadToEnd(benchmark::State& state, const char16_t* name)
{
    Folder();
    std::unique_ptr<tZELNI_NOVParser, tParserEnd> parser(new tZELNI_NOVParser);
    (void)parser->Construct(0, nullptr, nullptr);
    parser->DebugLevel = 0;
    for (auto _ : state) {
        // Loading again puts the one parser back at the start of the text. The cache is not
        // cleared between rounds, unlike in BM_ScenarioLoad, so this measures reading tags rather
        // than reading the file.
        parser->LoadScenario(tZELString(name));
        size_t items = 0;
        while (parser->GetNextTag())
            ++items;
        benchmark::DoNotOptimize(items);
    }
    // Reset by hand, because the unique_ptr would otherwise keep the parser until after the cache
    // is cleared.
    parser.reset();
    MOXClearScenarioCache();
    state.SetBytesProcessed(state.iterations() * kTextUnits * 2);
}

void BM_GetNextTagPlain(benchmark::State& state)
{
    ReadToEnd(state, u"plain.nov");
}
BENCHMARK(BM_GetNextTagPlain)->Unit(benchmark::kMillisecond);

void BM_GetNextTagTags(benchmark::State& state)
{
    ReadToEnd(state, u"tags.nov");
}
BENCHMARK(BM_GetNextTagTags)->Unit(benchmark::kMillisecond);

// The anchor's scan: every character a "ch" item, "[" ... "]" a tag whose
// blank-separated words are name=value members (quotes dropped), a line end
// an "r" item; each item cleared and filled through the dictionary's
// interface when `fill` is set.
class tHandScan
{
public:
    tHandScan()
    {
        iZELDispatch2* cls = nullptr;
        Dict.Reset(ZELCreateDictionaryObject(&cls));
        // The class came back with a reference of its own; adopting it releases that reference
        // when the constructor ends.
        const auto classRef = tZELRef<iZELDispatch2>::Adopt(cls);
        tZELVariant clear;
        (void)cls->GetMember(0, u"clear", nullptr, &clear, cls);
        // AsObjectNoAddRef lends the object held by the local variant, which goes away with the
        // constructor, so the member takes a reference of its own.
        Clear = tZELRef<iZELDispatch2>::Retain(clear.AsObjectNoAddRef());
        // Run and its branches pick these by index: 0 tagname, 1 text, 2 eol, 3 ch, 4 r, 5 true.
        // Keep the order, or add at the end.
        for (const zel_char* n : {u"tagname", u"text", u"eol", u"ch", u"r", u"true"})
            Names.emplace_back(n);
    }

    // Returns the number of items, the same with or without fill, as fill only switches the
    // dictionary work. An "@" line has no case of its own here: its characters count as "ch"
    // items.
    size_t Run(const std::u16string& text, bool fill)
    {
        size_t items = 0;
        const zel_char* p = text.data();
        const zel_char* const end = p + text.size();
        while (p < end) {
            // One dictionary serves all items, so it is emptied first; otherwise the "size" of a
            // font tag would still be there for the [l] after it. The null name calls the function
            // object itself, with Dict as the object it works on.
            if (fill) (void)Clear->CallMember(0, nullptr, nullptr, nullptr, 0, nullptr, Dict.Get());
            ++items;
            if (*p == u'\r' || *p == u'\n') {
                p += p[0] == u'\r' && p + 1 < end && p[1] == u'\n' ? 2 : 1;
                if (fill) {
                    Set(Names[0], tZELVariant(Names[4]));
                    Set(Names[2], tZELVariant(Names[5]));
                }
            } else if (*p == u'[') {
                // The first "]" ends the tag, even inside quotes; the generated texts have none
                // there. With no "]" at all the tag runs to the end of the text and the outer loop
                // stops.
                const zel_char* close = std::find(p, end, u']');
                std::u16string_view tag(p + 1, static_cast<size_t>(close - p - 1));
                p = close + 1;
                size_t at = tag.find(u' ');
                if (fill)
                    Set(Names[0], tZELVariant(tZELString(
                                          tag.data(), static_cast<int>(std::min(at, tag.size())))));
                while (at != std::u16string_view::npos) {
                    // For "font size=20 color='red'" at is 4, and dropping 5 characters leaves
                    // "size=20 color='red'". The next blank, at 7, cuts the word "size=20"; the
                    // following pass finds no blank, takes "color='red'" whole and ends the loop.
                    // at is renewed before the continue below, so the scan also moves on when fill
                    // is off.
                    tag.remove_prefix(at + 1);
                    at = tag.find(u' ');
                    const std::u16string_view word = tag.substr(0, at);
                    const size_t eq = word.find(u'=');
                    if (!fill) continue;
                    // A word without "=" is a bare flag and gets "true". Otherwise the value is
                    // what follows the sign, and a leading quote takes the last character away
                    // with it: 'red' becomes red.
                    std::u16string_view value =
                            eq == std::u16string_view::npos ? u"true" : word.substr(eq + 1);
                    if (!value.empty() && (value[0] == u'"' || value[0] == u'\''))
                        value = value.substr(1, value.size() - 2);
                    const tZELString key(word.data(), static_cast<int>(std::min(eq, word.size())));
                    Set(key, tZELVariant(tZELString(value.data(), static_cast<int>(value.size()))));
                }
            } else {
                if (fill) {
                    Set(Names[0], tZELVariant(Names[3]));
                    Set(Names[1], tZELVariant(tZELString(*p)));
                }
                ++p;
            }
        }
        return items;
    }

private:
    // ZEL_F_CREATE is needed because the clear before each item has removed the members. The
    // name's hint goes along with its characters.
    void Set(const tZELString& name, const tZELVariant& value)
    {
        (void)Dict->SetMember(ZEL_F_CREATE, name.c_str(), name.GetHint(), &value, Dict.Get());
    }

    tZELRef<iZELDispatch2> Dict, Clear;
    std::vector<tZELString> Names;
};

// The text is made by the caller and scanned straight from memory, so no file, byte order mark or
// cache plays a part. The rate uses the same nominal size as ReadToEnd, which makes the two
// comparable.
void HandScan(benchmark::State& state, const std::u16string& text, bool fill)
{
    tHandScan scan;
    for (auto _ : state)
        benchmark::DoNotOptimize(scan.Run(text, fill));
    state.SetBytesProcessed(state.iterations() * kTextUnits * 2);
}

void BM_AnchorHandScanPlain(benchmark::State& state)
{
    HandScan(state, PlainText(), true);
}
BENCHMARK(BM_AnchorHandScanPlain)->Unit(benchmark::kMillisecond);

void BM_AnchorHandScanTags(benchmark::State& state)
{
    HandScan(state, TagText(), true);
}
BENCHMARK(BM_AnchorHandScanTags)->Unit(benchmark::kMillisecond);

// With fill off the dictionary is created but not touched in the loop; what remains is the cost of
// walking the characters.
void BM_CeilingScanPlain(benchmark::State& state)
{
    HandScan(state, PlainText(), false);
}
BENCHMARK(BM_CeilingScanPlain)->Unit(benchmark::kMillisecond);

void BM_CeilingScanTags(benchmark::State& state)
{
    HandScan(state, TagText(), false);
}
BENCHMARK(BM_CeilingScanTags)->Unit(benchmark::kMillisecond);

// ----- macros

using tParser = std::unique_ptr<tZELNI_NOVParser, tParserEnd>;

tParser NewParser()
{
    tParser parser(new tZELNI_NOVParser);
    (void)parser->Construct(0, nullptr, nullptr);
    parser->DebugLevel = 0;
    return parser;
}

// ReadItems calls this once, before its loop, so the macros have to outlast the repeated
// LoadScenario calls. The written-out run gets them too, although its text calls none, to keep
// both parsers alike.
void DefineMacros(tZELNI_NOVParser& parser)
{
    for (const auto& [name, body] : kMacroBodies) {
        const tZELVariant value{tZELString(body)};
        (void)parser.Macros->SetMember(ZEL_F_CREATE, name, nullptr, &value, parser.Macros.Get());
    }
}

void ReadItems(benchmark::State& state, const char16_t* name)
{
    Folder();
    tParser parser = NewParser();
    DefineMacros(*parser);
    // Counts over all rounds, so the total goes to SetItemsProcessed without being multiplied by
    // the iterations.
    size_t items = 0;
    for (auto _ : state) {
        parser->LoadScenario(tZELString(name));
        while (parser->GetNextTag())
            ++items;
    }
    parser.reset();
    MOXClearScenarioCache();
    state.SetItemsProcessed(static_cast<int64_t>(items));
}

void BM_GetNextTagMacros(benchmark::State& state)
{
    ReadItems(state, u"macros.nov");
}
BENCHMARK(BM_GetNextTagMacros)->Unit(benchmark::kMillisecond);

void BM_GetNextTagWrittenOut(benchmark::State& state)
{
    ReadItems(state, u"written.nov");
}
BENCHMARK(BM_GetNextTagWrittenOut)->Unit(benchmark::kMillisecond);

void BM_AnchorHandScanWrittenOut(benchmark::State& state)
{
    tHandScan scan;
    const std::u16string text = MacroText(true);
    size_t items = 0;
    // A written-out line is 16 "ch" items and one "r", so one pass over the 20,000 lines adds
    // 340,000.
    for (auto _ : state)
        items += scan.Run(text, true);
    state.SetItemsProcessed(static_cast<int64_t>(items));
}
BENCHMARK(BM_AnchorHandScanWrittenOut)->Unit(benchmark::kMillisecond);

// ----- saved state

// The script engine, for the anchor's saveStruct and Scripts.evalStorage.
class tEngine
{
public:
    // Options are loaded before the engine starts. Folder makes the bench folder current, so
    // save.txt of the anchor lands there and not in the caller's directory.
    tEngine()
    {
        MOXLoadOptions();
        MOXRestartScriptEngine();
        Folder();
    }
    ~tEngine() { MOXShutdownScriptEngine(); }
};

// A parser with 50 macros, 5 macro-argument levels and 10 call frames, each
// frame on another label of frames.nov.
tParser SavedStateParser()
{
    tParser parser = NewParser();
    for (int i = 0; i < 50; ++i) {
        const std::string name = "macro" + std::to_string(i);
        const tZELVariant body{tZELString(u"[x a=%a b=%b]text of the macro[macropop]")};
        // The names are plain ASCII, so widening them char by char is enough.
        const tZELString key(std::u16string(name.begin(), name.end()).c_str());
        (void)parser->Macros->SetMember(ZEL_F_CREATE, key.c_str(), nullptr, &body,
                                        parser->Macros.Get());
    }
    parser->LoadScenario(tZELString(u"frames.nov"));
    const auto args = tZELRef<iZELDispatch2>::Adopt(ZELCreateDictionaryObject());
    for (const zel_char* member : {u"tagname", u"a", u"b", u"c"}) {
        const tZELVariant value{tZELString(u"value")};
        (void)args->SetMember(ZEL_F_CREATE, member, nullptr, &value, args.Get());
    }
    // A jump drops the macro arguments of its call level: the frames first.
    for (int i = 0; i < 10; ++i) {
        // The label's number is a single character, '0' + i, which holds for the ten frames here
        // but not for more.
        parser->GoToLabel(tZELString((u"*f" + std::u16string(1, u'0' + i)).c_str()));
        // One line on from where the jump landed, since a text line follows each label in
        // frames.nov; the push then records that place.
        parser->CurLine += 1;
        parser->PushCallStack();
    }
    // The same dictionary is pushed for all five levels. BM_StoreRestore checks for this depth of
    // 5 and the 10 frames above.
    for (int i = 0; i < 5; ++i)
        parser->PushMacroArgs(args.Get());
    return parser;
}

void BM_StoreRestore(benchmark::State& state)
{
    tEngine engine;
    {
        // The inner block ends both parsers before the scenario cache is cleared and the engine
        // shuts down.
        tParser parser = SavedStateParser();
        tParser other = NewParser();
        for (auto _ : state) {
            // The saved object is made and released within the round, so its release counts. other
            // starts without macros or frames and is restored over its own earlier state from the
            // second round on.
            const tZELRef<iZELDispatch2> saved = parser->Store();
            other->Restore(saved.Get());
        }
        // Checked after the last round: a Restore that added to the old state instead of replacing
        // it would show more than 10 frames or 5 levels.
        if (other->CallStack.size() != 10 || other->MacroArgStackDepth != 5)
            state.SkipWithError("restored another state");
    }
    MOXClearScenarioCache();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreRestore)->Unit(benchmark::kMicrosecond);

void BM_AnchorSaveStructEvalStorage(benchmark::State& state)
{
    tEngine engine;
    {
        tParser parser = SavedStateParser();
        // Stored once before the timing, so the loop measures writing and reading this dictionary
        // and not the parser's Store.
        const tZELRef<iZELDispatch2> saved = parser->Store();
        tZELVariant dictionaryClass, scriptsClass;
        MOXExecuteExpression(tZELString(u"Dictionary"), &dictionaryClass);
        MOXExecuteExpression(tZELString(u"Scripts"), &scriptsClass);
        // Borrowed pointers: the two variants above hold the references and must live as long as
        // the loop.
        iZELDispatch2* dictionary = dictionaryClass.AsObjectNoAddRef();
        iZELDispatch2* scripts = scriptsClass.AsObjectNoAddRef();
        tZELVariant file{tZELString(u"save.txt")};
        tZELVariant* args[] = {&file};
        bool read = true;
        for (auto _ : state) {
            tZELVariant back;
            // saveStruct is taken from the Dictionary class but runs on the saved object, passed
            // last. A negative result means failure and skips evalStorage. The old value of read
            // stands at the end of the chain, so one failed round keeps it false while later
            // rounds still do their work.
            read = dictionary->CallMember(0, u"saveStruct", nullptr, nullptr, 1, args,
                                          saved.Get()) >= 0 &&
                   scripts->CallMember(0, u"evalStorage", nullptr, &back, 1, args, scripts) >= 0 &&
                   back.Type() == vtObject && read;
        }
        if (!read) state.SkipWithError("the save did not read back");
    }
    MOXClearScenarioCache();
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AnchorSaveStructEvalStorage)->Unit(benchmark::kMicrosecond);

} // namespace
