#pragma once

// The object model that the application and its forms share: objects destroyed through
// their base, and components known by the name their description gives them.

#include "platform/Utf8String.h"

class TObject {
  public:
    virtual ~TObject() = default;
};

class TComponent : public TObject {
  public:
    explicit TComponent(Utf8String name) : name_(static_cast<Utf8String&&>(name)) {}
    const Utf8String& Name() const { return name_; }

  private:
    Utf8String name_;
};
