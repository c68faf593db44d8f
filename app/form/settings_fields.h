// The settings tabs' controls, each described once: the control's name (the same in every
// window), its kind, where its value lives in the SettingsForm and what runs once an edit is
// written. A window fills its controls and forwards their edits with one loop per kind over
// this table (MainForm::SettingEdited writes and runs the follow-up); a new setting is a line
// here and its control on each window.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "station/settings_store.h"

class MainForm;

enum class SettingKind {
  Edit,      // a text edit: std::string, CP1250
  CheckBox,  // bool
  List,      // a drop-down list: the selected index, -1 for none
};

// What an edit hands over: the text, the check or the selected index, by the control's kind.
using SettingValue = std::variant<std::string, bool, int>;

// Where a value lives in the form: a member, or one element of a member per terminal.
template <typename T>
struct SettingPlace {
  T SettingsForm::*member = nullptr;
  std::array<T, 4> SettingsForm::*per_terminal = nullptr;
  int terminal = 0;

  T& In(SettingsForm& form) const {
    return member != nullptr ? form.*member : (form.*per_terminal)[terminal];
  }
  const T& In(const SettingsForm& form) const {
    return member != nullptr ? form.*member : (form.*per_terminal)[terminal];
  }
};

struct SettingField {
  std::string_view control;  // "Adr1", "K_Baud1", ...
  SettingKind kind;
  // The place of its kind; the others stay empty.
  SettingPlace<std::string> text;
  SettingPlace<bool> check;
  SettingPlace<int> selection;
  // A list's entries.
  std::vector<std::string> SettingsLists::*entries = nullptr;
  // What runs after the value is written, so that it reads the new value.
  void (MainForm::*follow_up)() = nullptr;

  // The control's value as the form holds it.
  SettingValue Value(const SettingsForm& form) const;
  // Writes `value` to the field's place; false (nothing written) when it is not of the kind.
  bool Write(SettingsForm& form, const SettingValue& value) const;
};

// Every settings control of the "Konfigurace terminálů" and "Servisní nastavení" tabs.
std::span<const SettingField> SettingFields();
// The field of the control named `control`; null for a control that is no setting.
const SettingField* SettingFieldNamed(std::string_view control);
