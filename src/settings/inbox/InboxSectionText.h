#pragma once

#include "config/Config.h"
#include "settings/SettingsChoices.h"

#include <QString>

namespace zorvane {

class SettingsViewModel;

namespace InboxSectionText {

// The section's name in settings: "My Team", "My PRs", "My Attention", "Team Attention", "Bot PRs",
// "Following".
QString title(Config::InboxSection section);
// The line under the title in the Inbox tab; My Team's follows its teammates and focus.
QString detail(Config::InboxSection section, const SettingsViewModel &model);

// The entries of the "Track" pickers of the tab and the section sheet.
SettingsChoices::Choices<Config::Scope::Mode> trackChoices();

} // namespace InboxSectionText

} // namespace zorvane
