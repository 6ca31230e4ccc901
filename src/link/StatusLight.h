// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

namespace tq {

// An indicator with a lit and an unlit state, which the link may drive. Subclass it to show the
// state somewhere.
class StatusLight {
public:
    virtual ~StatusLight() = default;
    bool Lit() const { return m_lit; }
    virtual void SetLit(bool lit) { m_lit = lit; }

private:
    bool m_lit = false;
};

} // namespace tq
