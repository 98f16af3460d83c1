/*
 * Builds a tree of options from description lines, fills it with stored values and hands the
 * user's choices back. LoadOptions gathers hidden names, layers and descriptions,
 * ApplyLayersToTree then copies the top layer's values into the nodes, and SaveOptions carries the
 * nodes marked Changed back into TopLayer. Tree and layers are separate stores, so an edit in a
 * node reaches a layer only through StoreTreeToLayer. SetUserMode has to come before LoadOptions,
 * because both the files read and the nodes built depend on it.
 */
#include "forms/MOXConfModel.h"

#include "core/base/MOXEmbedArea.h"
#include "core/base/MOXFile.h"
#include "core/base/MOXOptionText.h"
#include "core/base/MOXOptions.h"
#include "script/runtime/ZELError.h"

namespace MOX {

using ZEL::tZELString;

namespace {

std::u16string Units(const tZELString& s)
{
    return std::u16string(s.c_str(), static_cast<size_t>(s.GetLen()));
}

tZELString FromUnits(const std::u16string& s)
{
    return tZELString(s.c_str(), static_cast<int>(s.size()));
}

// Visits a node before its children. The callback may change nodes but must not add to or remove
// from the list being walked, as that would invalidate the loop's iterators.
void Walk(std::vector<std::unique_ptr<tMOXConfNode>>& nodes,
          const std::function<void(tMOXConfNode&)>& each)
{
    for (const std::unique_ptr<tMOXConfNode>& node : nodes) {
        each(*node);
        Walk(node->Children, each);
    }
}

void LoadLayerFile(tMOXLayeredOption& layer, const tZELString& path)
{
    // A missing file clears the layer, so that values from an earlier load do not linger.
    if (MOXNativeFileExists(path))
        layer.LoadFromFile(path);
    else
        layer.Clear();
}

} // namespace

tMOXConfModel::tMOXConfModel()
{
    RefreshLayerChain();
}

void tMOXConfModel::SetUserMode(bool userMode)
{
    UserMode = userMode;
    RefreshLayerChain();
}

// Links the layers in the order user, config, embedded, default; without user mode the chain
// starts at ConfigLayer. The pointers lead to members of this object, so the model has to stay at
// its address.
void tMOXConfModel::RefreshLayerChain()
{
    UserLayer.Parent = UserMode ? &ConfigLayer : nullptr;
    TopLayer = UserMode ? &UserLayer : &ConfigLayer;
    ConfigLayer.Parent = &EmbeddedLayer;
    EmbeddedLayer.Parent = &DefaultLayer;
    DefaultLayer.Parent = nullptr;
}

void tMOXConfModel::LoadOptions(const tZELString& exePath,
                                const std::function<void()>& readDescriptions)
{
    // HiddenNames must be filled before readDescriptions runs, since ParseOptionsDesc decides by
    // it which options enter the tree. Names are added to those already there.
    for (const std::u16string& name :
         MOXSplitString(Units(MOXReadEmbedAreaString(exePath, 1)), u","))
        HiddenNames.insert(name);
    EmbeddedLayer.SetText(Units(MOXReadEmbedAreaString(exePath, 0)));
    readDescriptions();
    if (!UserMode) return;
    LoadLayerFile(ConfigLayer, MOXGetConfigFileName(exePath));
    std::u16string dataPath;
    // The data path is asked of ConfigLayer and not of TopLayer, because it decides where the
    // user's file lies and so must be known before that file is read.
    if (!ConfigLayer.GetValue(u"datapath", dataPath)) dataPath.clear();
    LoadLayerFile(UserLayer, MOXGetUserConfigFileName(FromUnits(dataPath), exePath));
}

tMOXConfNode* tMOXConfModel::FindNodeByText(std::u16string_view text)
{
    tMOXConfNode* found = nullptr;
    ForEachNode([&](tMOXConfNode& node) {
        if (!found && node.Text == text) found = &node;
    });
    return found;
}

void tMOXConfModel::ParseOptionsDesc(const std::vector<std::u16string>& lines)
{
    for (const std::u16string& line : lines) {
        const tMOXOptionDescLine read = MOXReadOptionDescLine(line);
        auto data = std::make_unique<TOptionData>();
        data->Category = read.Category;
        data->Caption = read.Caption;
        data->Description = read.Description;
        data->Key = read.Key;
        data->Type = read.Type;
        if (read.HasDefault) {
            data->DefaultValue = read.Default.Value;
            data->DefaultCaption = read.Default.Caption;
        }
        // The default goes into DefaultLayer before the hidden check, so an option left out of the
        // tree still has its value there.
        DefaultLayer.SetValue(read.Key, data->DefaultValue);
        if (HiddenNames.count(read.Key)) {
            if (UserMode) continue;
            data->Invisible = true;
        }

        tMOXConfNode* node = nullptr;
        if (!read.HasCategory) {
            Roots.push_back(std::make_unique<tMOXConfNode>());
            node = Roots.back().get();
        } else {
            tMOXConfNode* category = FindNodeByText(read.Category);
            if (!category) {
                Roots.push_back(std::make_unique<tMOXConfNode>());
                category = Roots.back().get();
                category->Text = read.Category;
            }
            // A second line with the same category and caption reuses the node, and its data
            // replaces the earlier line's.
            for (const std::unique_ptr<tMOXConfNode>& child : category->Children)
                if (child->Data && child->Data->Caption == read.Caption) {
                    node = child.get();
                    break;
                }
            if (!node) {
                category->Children.push_back(std::make_unique<tMOXConfNode>());
                node = category->Children.back().get();
                node->Parent = category;
            }
        }
        node->Data = std::move(data);
        RestoreNodeDefault(*node);
    }
}

void tMOXConfModel::ApplyLayersToTree()
{
    ForEachNode([&](tMOXConfNode& node) {
        if (node.Data && HiddenNames.count(node.Data->Key)) SetNodeInvisible(node, true);
    });
    // These values go in without setting Changed, so StoreTreeToLayer does not write them back
    // unless the user chooses one.
    std::vector<std::u16string> names;
    TopLayer->GetNames(names);
    for (const std::u16string& name : names) {
        std::u16string value;
        if (TopLayer->GetValue(name, value)) SetOptionValueByKey(name, value);
    }
}

// Sets the first node with this key that accepts the value. A select type accepts only the value
// of a listed item, else the node keeps what it has; a string type takes any value and shows it as
// its own caption. A type with no comma is passed over.
void tMOXConfModel::SetOptionValueByKey(std::u16string_view key, std::u16string_view value)
{
    bool done = false;
    ForEachNode([&](tMOXConfNode& node) {
        if (done || !node.Data || node.Data->Key != key) return;
        const std::vector<std::u16string> type = MOXSplitString(node.Data->Type, u",");
        if (type.size() < 2) return;
        if (type[0] == u"select") {
            for (size_t i = 1; i < type.size(); ++i) {
                const tMOXOptionDescItem item = MOXReadOptionDescItem(type[i]);
                if (item.Value == value) {
                    SetNodeValue(node, item.Caption, item.Value);
                    done = true;
                    return;
                }
            }
        } else if (type[0].compare(0, 7, u"string(") == 0) {
            SetNodeValue(node, std::u16string(value), std::u16string(value));
            done = true;
        }
    });
}

std::u16string tMOXConfModel::NodeText(const TOptionData& data)
{
    // With value 1, default 0, caption Zoom and value caption On, a hidden option reads "*! Zoom :
    // On".
    std::u16string mark;
    if (data.Value != data.DefaultValue) mark += u'*';
    if (data.Invisible) mark += u'!';
    if (!mark.empty()) mark += u' ';
    return mark + data.Caption + u" : " + data.ValueCaption;
}

void tMOXConfModel::SetNodeValue(tMOXConfNode& node, const std::u16string& caption,
                                 const std::u16string& value)
{
    if (!node.Data || node.Data->Type.empty()) return;
    node.Data->Value = value;
    node.Data->ValueCaption = caption;
    node.Text = NodeText(*node.Data);
}

void tMOXConfModel::RestoreNodeDefault(tMOXConfNode& node)
{
    if (node.Data) SetNodeValue(node, node.Data->DefaultCaption, node.Data->DefaultValue);
}

void tMOXConfModel::SetNodeInvisible(tMOXConfNode& node, bool invisible)
{
    if (!node.Data || node.Data->Type.empty()) return;
    node.Data->Invisible = invisible;
    node.Text = NodeText(*node.Data);
}

void tMOXConfModel::ChangeNodeValue(tMOXConfNode& node, const std::u16string& caption,
                                    const std::u16string& value)
{
    if (!node.Data || node.Data->Type.empty()) return;
    // Changed is set even if the value equals the old one, so going back to the default stores
    // that default in TopLayer like any other choice.
    node.Data->Changed = true;
    SetNodeValue(node, caption, value);
}

void tMOXConfModel::ChangeNodeToDefault(tMOXConfNode& node)
{
    if (node.Data) ChangeNodeValue(node, node.Data->DefaultCaption, node.Data->DefaultValue);
}

void tMOXConfModel::StoreTreeToLayer()
{
    ForEachNode([&](tMOXConfNode& node) {
        if (node.Data && !node.Data->Type.empty() && node.Data->Changed)
            TopLayer->SetValue(node.Data->Key, node.Data->Value);
    });
}

void tMOXConfModel::SaveOptions(const tZELString& writeExeName)
{
    StoreTreeToLayer();
    // Without user mode the choices end in ConfigLayer and no file is written here.
    if (!UserMode) return;
    std::u16string dataPath;
    if (!ConfigLayer.GetValue(u"datapath", dataPath)) dataPath.clear();
    UserLayer.SaveToFile(MOXGetUserConfigFileName(FromUnits(dataPath), writeExeName));
}

tMOXConfNodeView tMOXConfModel::ViewNode(const tMOXConfNode* node) const
{
    tMOXConfNodeView view;
    if (!node) return view;
    // The nearest node upward with a description supplies the memo, but the key in front is the
    // selected node's own: key zoom with "A[cr]B" gives the lines "-zoom", "A" and "B".
    for (const tMOXConfNode* at = node; at; at = at->Parent)
        if (at->Data && !at->Data->Description.empty()) {
            std::u16string memo = at->Data->Description;
            if (node->Data && !node->Data->Key.empty())
                memo = u"-" + node->Data->Key + u"\r\n" + memo;
            view.Memo = MOXStringReplaceAll(memo, u"[cr]", u"\r\n");
            break;
        }
    if (!node->Data || node->Data->Type.empty()) return view;
    // Type is the third field of a description line, so two bars in front let the same reader
    // parse it again.
    const tMOXOptionDescLine read = MOXReadOptionDescLine(u"||" + node->Data->Type);
    switch (read.Kind) {
    case tMOXOptionDescType::Select:
        view.Editor = tMOXConfNodeView::tEditor::Select;
        view.Items = read.Items;
        for (size_t i = 0; i < view.Items.size(); ++i)
            if (view.Selected < 0 && view.Items[i].Value == node->Data->Value)
                view.Selected = static_cast<int>(i);
        break;
    case tMOXOptionDescType::String:
        view.Editor = tMOXConfNodeView::tEditor::String;
        view.MaxLength = read.MaxLength;
        view.Value = node->Data->Value;
        break;
    default: ZEL::ZELThrowError(u"Options parse error");
    }
    return view;
}

void tMOXConfModel::ForEachNode(const std::function<void(tMOXConfNode&)>& each)
{
    Walk(Roots, each);
}

std::vector<std::pair<std::u16string, int>> tMOXConfModel::CountOptions() const
{
    std::vector<std::pair<std::u16string, int>> counts;
    for (const std::unique_ptr<tMOXConfNode>& root : Roots) {
        int n = 0;
        for (const std::unique_ptr<tMOXConfNode>& child : root->Children)
            if (child->Data) ++n;
        // An option's Text carries marks and its value, so a top-level option is named by its
        // plain caption instead.
        counts.emplace_back(root->Data ? root->Data->Caption : root->Text, n);
    }
    return counts;
}

} // namespace MOX
