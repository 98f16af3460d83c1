// The option logic of the settings dialog, apart from its windows: the tree of
// categories and options built from description lines, the four layers of
// option values under it (the user's file, the file beside the program, the
// program file's option area and the descriptions' defaults), and what the
// dialog shows for a node and writes on OK. The dialog's tree view mirrors
// this tree node for node.
//
// Tree: category nodes at the top level (no data, text = the category) with
// their options below; an option line without a category is a top-level
// node itself. An option node's text is a mark, the caption, " : " and the
// value's caption; the mark is "*" when the value is not the default, then
// "!" when the option is marked hidden, then a blank when it is not empty.
//
// Only the nodes the user changed while the dialog was open are stored back
// into the top layer on OK: a value the dialog cannot show (a hand-edited
// select value, a value of a newer version) stays in the user's file as it
// was unless the user chose another.

#pragma once

#include "core/base/MOXLayeredOption.h"
#include "core/base/MOXOptionDesc.h"
#include "script/runtime/ZELString.h"

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace MOX {

struct TOptionData
{
    std::u16string Category, Caption, Description, Key;
    std::u16string ValueCaption, Value;
    std::u16string DefaultCaption, DefaultValue;
    std::u16string Type; // the third field of the description line
    bool Invisible = false;
    bool Changed = false; // by the user, since the dialog was loaded
};

struct tMOXConfNode
{
    std::u16string Text;
    std::unique_ptr<TOptionData> Data; // null for a category node
    tMOXConfNode* Parent = nullptr;
    std::vector<std::unique_ptr<tMOXConfNode>> Children;
};

// What the dialog shows for a selected node.
struct tMOXConfNodeView
{
    std::u16string Memo; // "-key", CR LF, the description with "[cr]" as CR LF
    enum class tEditor
    {
        None,   // the combo box disabled
        Select, // the combo box with Items, Selected (-1: none)
        String, // the edit with the value, at most MaxLength characters
    } Editor = tEditor::None;
    std::vector<tMOXOptionDescItem> Items;
    int Selected = -1;
    int MaxLength = 0;
    std::u16string Value;
};

class tMOXConfModel
{
public:
    tMOXConfModel();

    tMOXLayeredOption UserLayer, ConfigLayer, EmbeddedLayer, DefaultLayer;
    tMOXLayeredOption* TopLayer = nullptr;
    std::set<std::u16string> HiddenNames;
    std::vector<std::unique_ptr<tMOXConfNode>> Roots;

    // With user mode the user's file is the top layer and hidden options are
    // left out of the tree; without it the file beside the program is.
    void SetUserMode(bool userMode);
    bool GetUserMode() const { return UserMode; }

    // The hidden names and the embedded layer from the program file's option
    // area, then the descriptions (readDescriptions calls ParseOptionsDesc),
    // then, in user mode, the files beside the program and in its data folder
    // (a missing file gives an empty layer).
    void LoadOptions(const ZEL::tZELString& exePath, const std::function<void()>& readDescriptions);
    void ParseOptionsDesc(const std::vector<std::u16string>& lines);
    void ApplyLayersToTree();
    // The options the user changed into the top layer; then, in user mode, the
    // user's file written (MOXGetUserConfigFileName of the data path the
    // layers below the user's give).
    void StoreTreeToLayer();
    void SaveOptions(const ZEL::tZELString& writeExeName);

    void SetOptionValueByKey(std::u16string_view key, std::u16string_view value);
    void SetNodeValue(tMOXConfNode& node, const std::u16string& caption,
                      const std::u16string& value);
    void RestoreNodeDefault(tMOXConfNode& node);
    void SetNodeInvisible(tMOXConfNode& node, bool invisible);
    // A value the user chose (combo box, edit, restore default).
    void ChangeNodeValue(tMOXConfNode& node, const std::u16string& caption,
                         const std::u16string& value);
    void ChangeNodeToDefault(tMOXConfNode& node);

    // Raises "Options parse error" for a type word the dialog does not know.
    tMOXConfNodeView ViewNode(const tMOXConfNode* node) const;

    // Every node, each before its children, in the tree's order.
    void ForEachNode(const std::function<void(tMOXConfNode&)>& each);
    // The number of option nodes under each top-level node, in order.
    std::vector<std::pair<std::u16string, int>> CountOptions() const;

    static std::u16string NodeText(const TOptionData& data);

private:
    void RefreshLayerChain();
    tMOXConfNode* FindNodeByText(std::u16string_view text);

    bool UserMode = false;
};

} // namespace MOX
