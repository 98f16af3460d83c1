// The options table and the options description made from it, read back by
// the rules the settings dialog reads it with.

#include "core/base/MOXOptionTable.h"
#include "core/base/MOXOptionDesc.h"
#include "core/base/MOXOptionText.h"
#include "core/base/MOXOptions.h"
#include "tests/core/MOXTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

using namespace MOX;
using namespace MOXTest;
using namespace ZEL;

namespace {

std::vector<std::u16string> Split(const std::u16string& text, char16_t at)
{
    return MOXSplitString(text, std::u16string(1, at));
}

// A description line as the settings dialog reads it.
struct tParsedLine
{
    // Values and Captions are filled in step by Parse, so index i in both is the same item.
    std::u16string Category, Caption, Help, Key, TypeWord;
    std::vector<std::u16string> Values, Captions;
    std::u16string Default;
    int MaxLength = -1;
};

// The splitting is left to MOXReadOptionDescLine, so the checks below hold against the library's
// own reading rules and not against a second parser written for the test.
tParsedLine Parse(const std::u16string& line)
{
    const tMOXOptionDescLine read = MOXReadOptionDescLine(line);
    tParsedLine out;
    out.Category = read.Category;
    out.Caption = read.Caption;
    out.Help = read.Description;
    out.Key = read.Key;
    out.TypeWord = read.TypeWord;
    // Copied for string options alone, so that -1 marks a select line; ValuesReadBack accepts a
    // line that is either a select or has a length above 0.
    if (read.Kind == tMOXOptionDescType::String) out.MaxLength = read.MaxLength;
    for (const tMOXOptionDescItem& item : read.Items) {
        out.Values.push_back(item.Value);
        out.Captions.push_back(item.Caption);
    }
    if (read.HasDefault) out.Default = read.Default.Value;
    return out;
}

std::vector<std::u16string> DescriptionLines()
{
    const std::u16string text = Units(MOXGetOptionsDesc());
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.back(), u'\n');
    EXPECT_EQ(text.find(u'\r'), std::u16string::npos);
    // The last newline is cut before splitting: two lines, each closed by a newline, must give two
    // pieces, and a trailing empty piece would upset the count of 62 and the check for three
    // fields.
    std::vector<std::u16string> lines = Split(text.substr(0, text.size() - 1), u'\n');
    return lines;
}

// Returns the first line with this key, or null when there is none. The pointer goes into the
// caller's vector, so it holds while that vector lives and is not grown.
const tParsedLine* Find(const std::vector<tParsedLine>& lines, const char16_t* key)
{
    for (const tParsedLine& l : lines)
        if (l.Key == key) return &l;
    return nullptr;
}

std::vector<std::u16string> Numbers(std::initializer_list<int> values)
{
    std::vector<std::u16string> out;
    for (int v : values)
        out.push_back(Units(tZELString(v)));
    return out;
}

// Both ends are included when the step lands on the upper one: Range(250, 4000, 125) gives 31
// values, 250 to 4000. The step must be above 0, or the loop does not end.
std::vector<std::u16string> Range(int from, int to, int step)
{
    std::vector<std::u16string> out;
    for (int v = from; v <= to; v += step)
        out.push_back(Units(tZELString(v)));
    return out;
}

// Joins two lists in order, so that an expected list can be written as a sum of ranges.
std::vector<std::u16string> operator+(std::vector<std::u16string> a,
                                      const std::vector<std::u16string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(tOptionsDescription, CategoriesInOrderWithTheirCounts)
{
    const std::vector<std::u16string> lines = DescriptionLines();
    // The expected counts below add up to the same number: 6 + 5 + 15 + 13 + 7 + 4 + 8 + 4 = 62.
    ASSERT_EQ(lines.size(), 62u);
    std::vector<std::pair<std::u16string, int>> counts;
    for (const std::u16string& line : lines) {
        const tParsedLine p = Parse(line);
        EXPECT_FALSE(p.Caption.empty());
        EXPECT_FALSE(p.Help.empty()) << U8(Z(line));
        // A new count starts whenever the category differs from the line before, so a category
        // whose lines are not together would appear twice and fail the comparison.
        if (counts.empty() || counts.back().first != p.Category) counts.push_back({p.Category, 0});
        ++counts.back().second;
    }
    const std::vector<std::pair<std::u16string, int>> expected = {
            {u"システム全般", 6}, {u"入力", 5},     {u"サウンド", 15},  {u"グラフィック", 13},
            {u"CPU 機能", 7},     {u"デバッグ", 4}, {u"ホットキー", 8}, {u"システム互換性", 4},
    };
    EXPECT_EQ(counts, expected);
}

TEST(tOptionsDescription, LinesAsWritten)
{
    const std::vector<std::u16string> lines = DescriptionLines();
    // In the select texts a comma parts the items, a semicolon parts value from caption and the
    // asterisk marks the default: in "*normal;通常,low;低い" the default is normal.
    const std::map<std::u16string, std::u16string> kTypes = {
            {u"datapath", u"string(255),*$(exepath)\\savedata"},
            {u"memusage", u"select,*normal;通常,low;低い"},
            {u"timerprec", u"select,*normal;通常,higher;やや高い,high;高い"},
            {u"wheel", u"select,no;使わない,*dinput;DirectInput,message;ウィンドウメッセージ"},
            {u"wsdecpri", u"select,0;アイドル(最低),*1;低い,2;通常以下,3;通常,4;通常以上,5;高い"},
            {u"wsfreq", u"select,8000;8kHz,11025;11kHz,12000;12kHz,16000;16kHz,22050;22kHz,"
                        u"24000;24kHz,32000;32kHz,*44100;44.1kHz,48000;48kHz,64000;64kHz,"
                        u"88200;88.2kHz,96000;96kHz"},
            {u"cpusse", u"select,*yes;使用可能であれば使用する,no;使用可能であっても使用しない,"
                        u"force;強制的に使用する"},
            {u"hkabout", u"string(30),*Ctrl+F12"},
            {u"arcdelim", u"select,*>;'>'を使う,#;'#'を使う"},
            {u"drawthread", u"select,auto;自動(プロセッサ数に等しいスレッド),*1;1スレッド,"
                            u"2;2スレッド,4;4スレッド,8;8スレッド"},
    };
    size_t seen = 0;
    for (const std::u16string& line : lines) {
        const std::vector<std::u16string> fields = Split(line, u'|');
        // Stops the test here, as fields 1 and 2 are indexed below; it also rules out a bar inside
        // a caption or help text.
        ASSERT_EQ(fields.size(), 3u) << U8(Z(line));
        const auto found = kTypes.find(fields[1]);
        if (found == kTypes.end()) continue;
        ++seen;
        EXPECT_EQ(U8(Z(fields[2])), U8(Z(found->second)));
    }
    // Lines whose key is not in the table are skipped above, so a sampled option that vanished
    // would go unnoticed without this count.
    EXPECT_EQ(seen, kTypes.size());
    EXPECT_EQ(U8(Z(lines[2].substr(0, lines[2].find(u';')))), "システム全般:メモリ使用量");
}

// Every option of the description has a value list with exactly one
// default, read back by the dialog's rules; the long lists hold what the
// settings dialog offers.
TEST(tOptionsDescription, ValuesReadBack)
{
    std::vector<tParsedLine> parsed;
    std::set<std::u16string> keys;
    for (const std::u16string& line : DescriptionLines()) {
        parsed.push_back(Parse(line));
        const tParsedLine& p = parsed.back();
        EXPECT_TRUE(keys.insert(p.Key).second) << "twice: " << U8(Z(p.Key));
        EXPECT_TRUE(p.TypeWord == u"select" || p.MaxLength > 0) << U8(Z(p.Key));
        EXPECT_FALSE(p.Default.empty()) << U8(Z(p.Key));
        // Cut from the last bar on, so that an asterisk in the caption or help text is not taken
        // for a default mark.
        const std::u16string type = line.substr(line.rfind(u'|'));
        EXPECT_EQ(std::count(type.begin(), type.end(), u'*'), 1) << U8(Z(p.Key));
    }

    const tParsedLine* datapath = Find(parsed, u"datapath");
    ASSERT_TRUE(datapath);
    EXPECT_EQ(datapath->MaxLength, 255);
    EXPECT_EQ(U8(Z(datapath->Default)), "$(exepath)\\savedata");

    struct tList
    {
        const char16_t* Key;
        std::vector<std::u16string> Values;
        const char16_t* Default;
        const char16_t* Unit; // each caption is the value and this
    };
    const tList kLists[] = {
            {u"contfreq",
             Numbers({0, 12, 15, 25, 30, 45, 50, 60, 70, 75, 80, 83, 90, 93, 100, 107, 120}), u"0",
             u"Hz"},
            {u"paddelay", Range(100, 1000, 100) + Numbers({-1}), u"500", u"ミリ秒"},
            {u"padinterval", Range(10, 100, 10) + Numbers({200, 300, 400, 500, 700, 1000}), u"30",
             u"ミリ秒"},
            {u"wsl1len", Range(250, 4000, 125) + Range(4500, 10000, 500), u"1000", u"ms"},
            {u"wsl2len", Range(250, 4000, 125) + Range(4500, 10000, 500), u"1000", u"ms"},
            {u"wsmutevol", Range(0, 95, 5), u"0", nullptr},
            {u"gclim", std::vector<std::u16string>{u"auto", u"0"} + Range(4, 256, 4), u"auto",
             u"MB"},
    };
    for (const tList& list : kLists) {
        SCOPED_TRACE(U8(Z(list.Key)));
        const tParsedLine* p = Find(parsed, list.Key);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Values, list.Values);
        EXPECT_EQ(U8(Z(p->Default)), U8(Z(list.Default)));
        if (!list.Unit) continue;
        for (size_t i = 0; i < p->Values.size(); ++i) {
            // The values auto, 0 and -1 are exempt from the rule of value plus unit, which for
            // paddelay turns 500 into 500ミリ秒.
            const bool numbered =
                    p->Values[i] != u"auto" && p->Values[i] != u"0" && p->Values[i] != u"-1";
            if (numbered) {
                std::u16string caption = p->Values[i];
                caption.append(list.Unit);
                EXPECT_EQ(p->Captions[i], caption);
            }
        }
    }

    // The muted volume's captions carry the level in decibels.
    const tParsedLine* mute = Find(parsed, u"wsmutevol");
    ASSERT_TRUE(mute);
    // The logarithm of 0 is minus infinity, so this caption is spelled out and the loop starts at
    // 1.
    EXPECT_EQ(U8(Z(mute->Captions[0])), "0%(-∞dB)");
    for (size_t i = 1; i < mute->Values.size(); ++i) {
        const int n = std::stoi(U8(Z(mute->Values[i])));
        char caption[32];
        // An amplitude ratio in decibels: 50 gives 20 * log10(0.5) = -6.02, so the caption is
        // "50%(-6.0dB)".
        std::snprintf(caption, sizeof caption, "%d%%(%.1fdB)", n, 20 * std::log10(n / 100.0));
        EXPECT_EQ(U8(Z(mute->Captions[i])), caption);
    }
    EXPECT_EQ(U8(Z(Find(parsed, u"paddelay")->Captions.back())), "キーリピートしない");
}

// Every row's name is its key with a dash; the switches that are not
// described are still rows, so that code reads them through the table.
TEST(tOptionTable, RowsAndLookups)
{
    std::set<std::u16string> names;
    size_t described = 0;
    for (const tMOXOptionInfo& info : MOXGetOptionTable()) {
        const std::u16string name = info.Name;
        EXPECT_EQ(name[0], u'-');
        EXPECT_TRUE(names.insert(name).second);
        // Compares addresses, so the lookup must return the table's own row. Two rows with one Id
        // would also fail here, as the lookup can answer with just one of them.
        EXPECT_EQ(&MOXGetOptionInfo(info.Id), &info);
        if (info.Category) {
            ++described;
            std::u16string key = u"|";
            // Drops the dash and sets the key between bars: -debug is sought as |debug|, which
            // does not match inside |debugwin|.
            key.append(name, 1).append(u"|");
            EXPECT_NE(Units(MOXDescribeOption(info)).find(key), std::u16string::npos);
        } else {
            EXPECT_TRUE(MOXDescribeOption(info).IsEmpty());
            EXPECT_TRUE(info.Kind == tMOXOptionKind::Switch || info.Kind == tMOXOptionKind::Raw);
        }
    }
    EXPECT_EQ(described, 62u);
    for (const char16_t* name : {u"-about", u"-sel", u"-nosel", u"-printdatapath", u"-@cmddesc",
                                 u"-userconf", u"-@processohmlog", u"-inmm", u"-_inmm"})
        EXPECT_TRUE(names.count(name)) << U8(Z(name));
    EXPECT_EQ(U8(tZELString(MOXOptionName(tMOXOption::ForceLog))), "-forcelog");
    EXPECT_EQ(U8(tZELString(MOXOptionName(tMOXOption::ProcessOHMLog))), "-@processohmlog");
}

// The rows marked hidden are the ones the program file's option area names
// for the settings dialog to leave out, in the table's order.
TEST(tOptionTable, HiddenRows)
{
    EXPECT_EQ(U8(MOXGetHiddenOptionNames()),
              "datapath,debug,forcelog,logerror,debugwin,hkcontroller,hkeditor,hkwatch,"
              "hkconsole,hkclipenvinfo,hkabout,hkupdaterect,hkdumplayer,arcdelim,evalcontext,"
              "holdalpha,unaryaster");
    size_t hidden = 0;
    for (const tMOXOptionInfo& info : MOXGetOptionTable())
        if (info.Hidden) {
            ++hidden;
            // A hidden row still has a category, so it is described like the others and merely
            // named in the list above.
            EXPECT_TRUE(info.Category) << U8(tZELString(info.Name));
        }
    EXPECT_EQ(hidden, 17u);
}

TEST(tOptionTable, LookupThroughTheStore)
{
    // This goes to the program-wide options, reached by name when setting and by tMOXOption when
    // reading, so the test also covers the step from id to name.
    MOXSetCommandLine(u"-jpegdec", u"high");
    tZELString value;
    EXPECT_TRUE(MOXGetCommandLine(tMOXOption::JPEGDec, &value));
    EXPECT_EQ(U8(value), "high");
    EXPECT_TRUE(MOXOptionIs(tMOXOption::JPEGDec, u"high"));
    EXPECT_FALSE(MOXOptionIs(tMOXOption::JPEGDec, u"High"));
    EXPECT_FALSE(MOXOptionIs(tMOXOption::GSplit, u"yes"));
    // The options outlive the test, so the value is blanked to keep "high" from reaching tests
    // that run later in the same process.
    MOXSetCommandLine(u"-jpegdec", u"");
}

} // namespace
