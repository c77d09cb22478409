#pragma once

#include "config/Config.h"

#include <QComboBox>
#include <QString>

#include <utility>
#include <vector>

namespace zorvane::SettingsChoices {

template <class E> using Choices = std::vector<std::pair<QString, E>>;

// The review-state entries shared by the notification filters and the inbox section sheet, which
// name the reviewRequired case differently.
inline Choices<Config::ReviewState> reviewStates(const QString &reviewRequiredLabel) {
  return {{QStringLiteral("Any"), Config::ReviewState::any},
          {reviewRequiredLabel, Config::ReviewState::reviewRequired},
          {QStringLiteral("Changes requested"), Config::ReviewState::changesRequested},
          {QStringLiteral("Approved"), Config::ReviewState::approved},
          {QStringLiteral("No review decision"), Config::ReviewState::notReviewed}};
}

// Lets the wheel over a picker scroll the form around it instead of changing the choice, so that
// scrolling through a tab never edits a setting.
void passWheelOn(QComboBox *picker);

// A picker holding these entries, each carrying its value; the wheel passes over it.
template <class E> void fill(QComboBox *picker, const Choices<E> &choices) {
  for (const auto &[label, value] : choices)
    picker->addItem(label, static_cast<int>(value));
  passWheelOn(picker);
}

template <class E> void select(QComboBox *picker, E value) {
  picker->setCurrentIndex(picker->findData(static_cast<int>(value)));
}

template <class E> E valueAt(const QComboBox *picker, int index) {
  return static_cast<E>(picker->itemData(index).toInt());
}

} // namespace zorvane::SettingsChoices
