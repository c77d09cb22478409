/*
 * Supplies the wording of the inbox settings: a title and a detail line for each section, and the
 * labelled modes of the track picker. The texts are fixed except for My Team's detail, which is
 * read from the model on each call and so has to be fetched again when the model changes.
 */
#include "settings/inbox/InboxSectionText.h"

#include "settings/SettingsViewModel.h"

namespace zorvane::InboxSectionText {

using Section = Config::InboxSection;

QString title(Section section) {
  // There is no default case, so a compiler that checks enum switches can point out a section
  // without a title. The last section leaves the switch and gets the return at the end, which also
  // covers values outside the enum.
  switch (section) {
  case Section::myTeam:
    return QStringLiteral("My Team");
  case Section::myPRs:
    return QStringLiteral("My PRs");
  case Section::myAttention:
    return QStringLiteral("My Attention");
  case Section::teamAttention:
    return QStringLiteral("Team Attention");
  case Section::bots:
    return QStringLiteral("Bot PRs");
  case Section::following:
    break;
  }
  return QStringLiteral("Following");
}

QString detail(Section section, const SettingsViewModel &model) {
  switch (section) {
  case Section::myTeam:
    // Checked before the focus, which says nothing useful while there are no teammates to apply it
    // to.
    if (model.myTeamMembers().empty())
      return QStringLiteral("Add teammates to prioritize their PRs");
    switch (model.myTeamFocus()) {
    case Config::MyTeam::Focus::allOpen:
      return QStringLiteral("All open PRs");
    case Config::MyTeam::Focus::awaitingReview:
      return QStringLiteral("Awaiting review");
    case Config::MyTeam::Focus::reviewRequests:
      break;
    }
    return QStringLiteral("Requested from me or my teams");
  case Section::myPRs:
    return QStringLiteral("Open pull requests you authored");
  case Section::myAttention:
    return QStringLiteral("Review requests and mentions for you");
  case Section::teamAttention:
    return QStringLiteral("Review requests for your teams");
  case Section::bots:
    return QStringLiteral("Pull requests from bot accounts");
  case Section::following:
    break;
  }
  return QStringLiteral("Open PRs from repositories, ownership, and past involvement");
}

// Each label is paired with its mode, so a picker filled from this list can turn a chosen index
// back into a mode.
SettingsChoices::Choices<Config::Scope::Mode> trackChoices() {
  return {{QStringLiteral("Everything I can access"), Config::Scope::Mode::all},
          {QStringLiteral("Selected organizations"), Config::Scope::Mode::orgs},
          {QStringLiteral("Selected repositories"), Config::Scope::Mode::allowlist}};
}

} // namespace zorvane::InboxSectionText
