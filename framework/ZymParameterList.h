#pragma once

#include "ZymShaderParameter.h"

#include <QList>

// A list of parameters that owns them: clear() and the destructor delete the
// entries. Used for a program's declared parameters and for callers' copies.
class ZymParameterList : public QList<ZymShaderParameter*> {
public:
    ZymParameterList() = default;
    ~ZymParameterList() { clear(); }

    ZymParameterList(const ZymParameterList&) = delete;
    ZymParameterList& operator=(const ZymParameterList&) = delete;

    void clear() {
        qDeleteAll(*this);
        QList<ZymShaderParameter*>::clear();
    }
    // The entry of that name, or null.
    ZymShaderParameter* find(const QString& name) const {
        for (ZymShaderParameter* p : *this)
            if (p->name == name) return p;
        return nullptr;
    }
};
