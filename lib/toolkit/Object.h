// The roots of the class tree: every class can say what it is; persistent ones can be streamed.
#pragma once

#include "toolkit/ClassInfo.h"

#include <string_view>

class TObject {
public:
    static const TClassInfo classInfo;
    virtual const TClassInfo& ClassInfo() const { return classInfo; }

    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;

    std::string_view ClassName() const { return ClassInfo().name; }
    bool InheritsFrom(const TClassInfo& ancestor) const {
        return ClassInfo().InheritsFrom(ancestor);
    }
};

// An object whose published properties a window definition can set.
class TPersistent : public TObject {
    PUBLISHED_CLASS()
};
