// The control handles' operations, each handed to the current backend.
#include "fw/controls.h"

#include "fw/backend.h"

namespace fw {

bool CStatic::SubclassDlgItem(int id, CDialog* parent) {
    if (parent == nullptr) return false;
    m_parent = parent;
    m_id = id;
    PreSubclassWindow();
    GetBackend().SubclassControl(*parent, id, this);
    return true;
}

}  // namespace fw
