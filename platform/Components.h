#pragma once

// The object model that the application and its forms share: objects destroyed through
// their base, and components known by the name their description gives them.

#include "platform/AnsiString.h"

class TObject {
  public:
    virtual ~TObject() = default;
};

class TComponent : public TObject {
  public:
    explicit TComponent(AnsiString name) : name_(static_cast<AnsiString&&>(name)) {}
    const AnsiString& Name() const { return name_; }

  private:
    AnsiString name_;
};
