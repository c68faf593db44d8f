/*
 * Ties the name of each settings control to its place in a SettingsForm, so that a window can show
 * and store settings by walking one table. The At overloads make a place, Edit, CheckBox and List
 * wrap it in a field of their kind, and Value and Write use that kind to pick the place to work
 * on. Follow-ups are only stored here; MainForm::SettingEdited runs them after a successful Write.
 */
#include "app/form/settings_fields.h"

#include <algorithm>

#include "app/form/main_form.h"

namespace {

using Lists = std::vector<std::string> SettingsLists::*;
using FollowUp = void (MainForm::*)();

// For a setting the form holds once: the array pointer stays null and the index is not needed.
template <typename T>
SettingPlace<T> At(T SettingsForm::*member) {
  return {member, nullptr, 0};
}
// For one terminal's element of a four-element array. The index runs from 0 to 3 while control
// names count from 1, so "Adr3" has index 2.
template <typename T>
SettingPlace<T> At(std::array<T, 4> SettingsForm::*per_terminal, int terminal) {
  return {nullptr, per_terminal, terminal};
}

// Of the three places in a field only the one matching its kind is filled, here and in the two
// builders below, so the kind must be checked before a place is used.
SettingField Edit(std::string_view control, SettingPlace<std::string> place,
                  FollowUp follow_up = nullptr) {
  return {control, SettingKind::Edit, place, {}, {}, nullptr, follow_up};
}
SettingField CheckBox(std::string_view control, SettingPlace<bool> place) {
  return {control, SettingKind::CheckBox, {}, place, {}, nullptr, nullptr};
}
SettingField List(std::string_view control, SettingPlace<int> place, Lists entries,
                  FollowUp follow_up = nullptr) {
  return {control, SettingKind::List, {}, {}, place, entries, follow_up};
}

using F = SettingsForm;
using L = SettingsLists;

// Built on the first call and kept until the program ends, so the spans and pointers handed out
// below stay valid.
const std::vector<SettingField>& Table() {
  static const std::vector<SettingField> fields = {
      // "Konfigurace terminálů": one row per terminal, then the line's settings.
      Edit("Adr1", At(&F::Adr, 0)),
      Edit("Adr2", At(&F::Adr, 1)),
      Edit("Adr3", At(&F::Adr, 2)),
      Edit("Adr4", At(&F::Adr, 3)),
      List("Port1", At(&F::Port, 0), &L::Port),
      List("Port2", At(&F::Port, 1), &L::Port),
      List("Port3", At(&F::Port, 2), &L::Port),
      List("Port4", At(&F::Port, 3), &L::Port),
      CheckBox("Pripojen1", At(&F::Pripojen, 0)),
      CheckBox("Pripojen2", At(&F::Pripojen, 1)),
      CheckBox("Pripojen3", At(&F::Pripojen, 2)),
      CheckBox("Pripojen4", At(&F::Pripojen, 3)),
      List("K_Baud1", At(&F::K_Baud1), &L::K_Baud1),
      CheckBox("Mark1", At(&F::Mark1)),
      CheckBox("CCode1", At(&F::CCode1)),
      CheckBox("DT_use1", At(&F::DT_use1)),
      CheckBox("Kredit1", At(&F::Kredit1)),
      Edit("Radku1", At(&F::Radku1)),
      Edit("MxSn1", At(&F::MxSn1)),
      Edit("MxVec1", At(&F::MxVec1)),
      // "Servisní nastavení". A change of the master test's delay or of the line times takes
      // effect at once.
      List("Rep_write", At(&F::Rep_write), &L::Rep_write),
      CheckBox("Write_error_repeat", At(&F::Write_error_repeat)),
      List("Delay_add", At(&F::Delay_add), &L::Delay_add, &MainForm::Delay_addChange),
      CheckBox("Priority_set", At(&F::Priority_set)),
      Edit("InSoubor", At(&F::InSoubor)),
      Edit("OutSoubor", At(&F::OutSoubor)),
      Edit("Path_data", At(&F::Path_data)),
      CheckBox("Write_bin_output", At(&F::Write_bin_output)),
      Edit("Edit2", At(&F::Edit2), &MainForm::Edit2Change),
      Edit("Edit3", At(&F::Edit3), &MainForm::Edit2Change),
  };
  return fields;
}

}  // namespace

SettingValue SettingField::Value(const SettingsForm& form) const {
  switch (kind) {
    case SettingKind::Edit:
      return text.In(form);
    case SettingKind::CheckBox:
      return check.In(form);
    // Leaves the switch for the return below, which gives the function a result on every path
    // without a default case.
    case SettingKind::List:
      break;
  }
  return selection.In(form);
}

// The value must hold exactly the type of the field's kind: string for Edit, bool for CheckBox,
// int for List. Nothing is converted; a bool sent to a List returns false and leaves the form
// unchanged.
bool SettingField::Write(SettingsForm& form, const SettingValue& value) const {
  switch (kind) {
    case SettingKind::Edit:
      if (const auto* written = std::get_if<std::string>(&value)) {
        text.In(form) = *written;
        return true;
      }
      return false;
    case SettingKind::CheckBox:
      if (const auto* written = std::get_if<bool>(&value)) {
        check.In(form) = *written;
        return true;
      }
      return false;
    case SettingKind::List:
      break;
  }
  if (const auto* written = std::get_if<int>(&value)) {
    selection.In(form) = *written;
    return true;
  }
  return false;
}

std::span<const SettingField> SettingFields() {
  return Table();
}

// The name must match exactly, including case; an unknown one gives null.
const SettingField* SettingFieldNamed(std::string_view control) {
  const auto& fields = Table();
  const auto found = std::find_if(fields.begin(), fields.end(), [control](const SettingField& f) {
    return f.control == control;
  });
  return found != fields.end() ? &*found : nullptr;
}
