// The window form's message receivers: plug-ins register procedures that
// see the form's window messages before the form does.

#include "core/visual/win32/WindowFormUnit.h"

#include <cstddef>

namespace MOX {

// The records plug-ins read and write: four 32-bit fields in the i686
// program, four pointer-sized ones (the message number padded) in the x86-64
// build.
static_assert(sizeof(tMOXWindowMessage) == 4 * sizeof(void*));
static_assert(offsetof(tMOXWindowMessage, Result) == 3 * sizeof(void*));
static_assert(sizeof(tMOXMessageReceiverRecord) == 2 * sizeof(void*));

void TMOXWindowForm::RegisterMessageReceiver(zel_int mode, tMOXWindowMessageReceiver procedure,
                                             void* userdata)
{
    if (mode == 0) {
        for (zel_int i = 0; i < MessageReceivers.GetCount(); ++i)
            if (MessageReceivers[i] && MessageReceivers[i]->Procedure == procedure) return;
        MessageReceivers.Add(new tMOXMessageReceiverRecord{procedure, userdata});
    } else if (mode == 1) {
        for (zel_int i = 0; i < MessageReceivers.GetCount(); ++i) {
            tMOXMessageReceiverRecord* record = MessageReceivers[i];
            if (!record || record->Procedure != procedure) continue;
            MessageReceivers.Remove(record);
            delete record;
        }
        MessageReceivers.Compact();
    }
}

bool TMOXWindowForm::DeliverToMessageReceivers(tMOXWindowMessage& message)
{
    if (!Window) return false;
    bool handled = false;
    const tObjectListSafeLockHolder<tMOXMessageReceiverRecord> holder(MessageReceivers);
    for (zel_int i = 0; i < holder.GetCount(); ++i) {
        const tMOXMessageReceiverRecord* record = holder[i];
        if (!record) continue;
        // A receiver that unregisters during the call frees its record.
        const tMOXMessageReceiverRecord copy = *record;
        if (copy.Procedure(copy.UserData, &message)) handled = true;
    }
    return handled;
}

} // namespace MOX
