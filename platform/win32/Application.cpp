#include "platform/Application.h"

#include <windows.h>

// Placeholder: the forms and the application land next.
static TApplication g_application;
TApplication* Application = &g_application;

TApplication::TApplication() : TComponent("Application") {}
TApplication::~TApplication() = default;
void TApplication::Initialize() {}
void TApplication::Run() {}
void TApplication::Terminate() {
    terminated_ = true;
}
AnsiString TApplication::ExeName() const {
    if (!exeNameForTesting_.empty()) {
        return exeNameForTesting_;
    }
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}
AnsiString TApplication::Title() const {
    return "";
}
void TApplication::AdoptForm(std::unique_ptr<TForm> form) {
    forms_[formCount_++] = std::move(form);
}

TForm::TForm(const TFormDescription& description)
    : TComponent(description.name), description_(description) {}
TForm::~TForm() = default;
TLabel* TForm::FindLabel(const AnsiString&) const {
    return nullptr;
}
TTimer* TForm::FindTimer(const AnsiString&) const {
    return nullptr;
}
void TForm::Show() {}
int TForm::Scale(int designed) const {
    return MulDiv(designed, scaleM_, scaleD_);
}

TLabel::TLabel(TForm&, const TLabelDescription& d) : TComponent(d.name) {}
TLabel::~TLabel() = default;
AnsiString TLabel::Caption() const {
    return "";
}

TTimer::TTimer(TForm& owner, const TTimerDescription& d)
    : TComponent(d.name), owner_(owner), interval_(d.interval), onTimer_(d.onTimer) {}
TTimer::~TTimer() = default;
void TTimer::SetEnabled(bool enabled) {
    enabled_ = enabled;
}
void TTimer::Tick() {
    (owner_.*onTimer_)(this);
}
void TTimer::Arm() {}
void TTimer::Disarm() {}

void SleepMilliseconds(unsigned milliseconds) {
    Sleep(milliseconds);
}
