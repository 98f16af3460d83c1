/*
 * Walks a class's static member table in row order, either binding each row's callbacks to the
 * native class or listing the rows as plain descriptions.
 */
#include "core/base/MOXMemberTable.h"

namespace MOX {

void MOXRegisterMembers(ZEL::tZELNativeClass& cls, const tMOXMemberRow* rows, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        const tMOXMemberRow& row = rows[i];
        switch (row.Kind) {
        case mkConstructor: cls.RegisterConstructor(row.Call); break;
        case mkMethod:
        case mkEvent: cls.RegisterMethod(row.Name, row.Call, row.Flags); break;
        case mkProperty:
        case mkReadOnly: cls.RegisterProperty(row.Name, row.Get, row.Set, row.Flags); break;
        }
    }
}

std::vector<tMOXMemberInfo> MOXDescribeMembers(const tMOXMemberRow* rows, std::size_t count)
{
    std::vector<tMOXMemberInfo> members;
    members.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const tMOXMemberRow& row = rows[i];
        // A typed null setter given to MOXProperty still makes an mkProperty row, so the missing
        // setter, not the kind alone, decides what is reported as read-only.
        const tMOXMemberKind kind = row.Kind == mkProperty && !row.Set ? mkReadOnly : row.Kind;
        members.push_back({row.Name, static_cast<char>(kind), row.Minimum});
    }
    return members;
}

} // namespace MOX
