/*
 * Spreads a Config over separately editable values and gathers them into a complete Config again.
 * A set or edit on one of the values reaches noteEdit, which restarts the auto-save timer and
 * emits changed; when the timer fires, save passes the result of makeConfig to onSave. Row and
 * refresh limits and the section order's normalization are applied in makeConfig, so until then a
 * value may lie outside its range. The list, inbox and draft operations work through the same
 * values and therefore trigger the same save.
 */
#include "settings/SettingsViewModel.h"

#include "inbox/QueryPlan.h"
#include "settings/TokenInput.h"

#include <algorithm>

namespace zorvane {

namespace detail {
// A friend of the view model, which is how it reaches the private noteEdit.
void notePublishedEdit(SettingsViewModel &owner) {
  owner.noteEdit();
}
} // namespace detail

namespace {

qint64 limited(qint64 value, qint64 low, qint64 high) {
  return std::clamp(value, low, high);
}

bool equalIgnoringCase(const QString &a, const QString &b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Read from a freshly built InboxPresentation, so the defaults stay defined in one place, in
// Config.
Config::InboxSectionOptions defaultOptions(Config::InboxSection section) {
  return Config::InboxPresentation().optionsFor(section);
}

} // namespace

// Constructing a Published value reports no edit, so loading a configuration neither starts the
// timer nor emits changed. The filters are also kept whole in m_globalFilters as the base for
// currentGlobalFilters.
SettingsViewModel::SettingsViewModel(const Config &c, std::chrono::milliseconds autosaveDelay, QObject *parent)
    : QObject(parent), groupSettings(*this, c.sections), myOpenMaxRows(*this, c.sections.myOpen.maxRows),
      reviewRequestsMaxRows(*this, c.sections.reviewRequests.maxRows),
      assignedMaxRows(*this, c.sections.assigned.maxRows), mentionedMaxRows(*this, c.sections.mentioned.maxRows),
      showMoreRow(*this, c.showMoreRow), groupByRepo(*this, c.groupByRepo), scopeMode(*this, c.scope.mode),
      scopeOrgs(*this, c.scope.orgs), allowlist(*this, c.scope.allowlist),
      includePersonal(*this, c.scope.includePersonal), exclude(*this, c.scope.exclude),
      hideBots(*this, c.filters.hideBots), extraBotLogins(*this, c.filters.extraBotLogins),
      hideDrafts(*this, c.filters.hideDrafts), hideArchivedRepositories(*this, c.filters.hideArchivedRepositories),
      staleDays(*this, c.filters.staleDays), hideLabels(*this, c.filters.hideLabels),
      notificationsEnabled(*this, c.notifications.enabled), notificationPlaySound(*this, c.notifications.playSound),
      notificationRules(*this, c.notifications.rules),
      notificationIncludeOwnActivity(*this, c.notifications.includeOwnActivity),
      notificationTimeSensitive(*this, c.notifications.timeSensitive), notificationScope(*this, c.notifications.scope),
      notificationFilters(*this, c.notifications.filters),
      teamAttentionShowDrafts(*this, c.inboxPresentation.showTeamAttentionDrafts),
      botPRsShowDrafts(*this, c.inboxPresentation.showBotPRDrafts),
      teamAttentionMaxRows(*this, c.inboxPresentation.teamAttentionMaxRows),
      botPRMaxRows(*this, c.inboxPresentation.botPRMaxRows), sectionOrder(*this, c.inboxPresentation.sectionOrder),
      inboxSectionOptions(*this, c.inboxPresentation.options), following(*this, c.following),
      myTeamFocus(*this, c.myTeam.focus), myTeamMembers(*this, c.myTeam.members),
      myTeamMaxRows(*this, c.myTeam.maxRows), myTeamShowDrafts(*this, c.myTeam.showDrafts), sort(*this, c.sort),
      menuBarStyle(*this, c.menuBarStyle), launchAtLogin(*this, c.launchAtLogin),
      refreshMinutes(*this, c.refreshMinutes), teams(*this, c.teams), authenticationMode(*this, c.authenticationMode),
      hiddenPullRequests(*this, c.hiddenPullRequests), repositoryPriority(*this, c.repositoryPriority),
      m_globalFilters(c.filters) {
  m_autosave.setSingleShot(true);
  m_autosave.setTimerType(Qt::PreciseTimer);
  m_autosave.setInterval(autosaveDelay);
  connect(&m_autosave, &QTimer::timeout, this, &SettingsViewModel::save);
}

// With the default delay of 500 ms, edits at 0, 300 and 600 ms give one save at about 1100 ms.
void SettingsViewModel::noteEdit() {
  // Every edit restarts the wait, so a burst of edits is saved once.
  m_autosave.start();
  // Emitted once the value is stored and the timer runs, so a slot reads the new value and finds
  // hasPendingSave() true.
  Q_EMIT changed();
}

// Calling an empty std::function would throw, so a cleared onSave simply drops the save.
void SettingsViewModel::save() {
  if (onSave)
    onSave(makeConfig());
}

void SettingsViewModel::flushPendingSave() {
  if (!m_autosave.isActive())
    return;
  // Stopped before saving, so the timer doesn't save the same edit again, and an edit made from
  // within onSave can start a new wait that isn't cancelled.
  m_autosave.stop();
  save();
}

Config::Scope SettingsViewModel::currentGlobalScope() const {
  // Filled by position: the values must follow the order of the members in Config::Scope.
  return Config::Scope{scopeMode(), scopeOrgs(), allowlist(), includePersonal(), exclude()};
}

Config::Filters SettingsViewModel::currentGlobalFilters() const {
  // Starts from the filters as loaded, so a field without a published value of its own is carried
  // through a save unchanged.
  Config::Filters filters = m_globalFilters;
  filters.hideBots = hideBots();
  filters.extraBotLogins = extraBotLogins();
  filters.hideDrafts = hideDrafts();
  filters.hideArchivedRepositories = hideArchivedRepositories();
  filters.staleDays = staleDays();
  filters.hideLabels = hideLabels();
  return filters;
}

Config::Notifications SettingsViewModel::currentNotifications() const {
  // Starts from the defaults, unlike the filters above: a field not copied here would be saved
  // with its default value.
  Config::Notifications n;
  n.enabled = notificationsEnabled();
  n.playSound = notificationPlaySound();
  n.filters = notificationFilters();
  n.rules = notificationRules();
  n.includeOwnActivity = notificationIncludeOwnActivity();
  n.timeSensitive = notificationTimeSensitive();
  n.scope = notificationScope();
  return n;
}

// Builds on a default Config, so a setting missing from this method would fall back to its default
// at the next save.
Config SettingsViewModel::makeConfig() const {
  Config c;
  c.sections = groupSettings();
  // Pairs each search source with its separately edited row limit. The limit replaces the one
  // inside groupSettings, clamped so that 0 becomes 1 and 250 becomes 100, and the source is
  // switched on; its scope and filters stay as groupSettings has them.
  const std::pair<Config::Section Config::Sections::*, qint64> limits[] = {
      {&Config::Sections::myOpen, myOpenMaxRows()},
      {&Config::Sections::reviewRequests, reviewRequestsMaxRows()},
      {&Config::Sections::assigned, assignedMaxRows()},
      {&Config::Sections::mentioned, mentionedMaxRows()},
  };
  for (const auto &[section, maxRows] : limits) {
    (c.sections.*section).enabled = true;
    (c.sections.*section).maxRows = limited(maxRows, 1, 100);
  }
  c.showMoreRow = showMoreRow();
  c.groupByRepo = groupByRepo();
  c.scope = currentGlobalScope();
  c.filters = currentGlobalFilters();
  c.notifications = currentNotifications();

  Config::InboxPresentation &p = c.inboxPresentation;
  p.showTeamAttentionDrafts = teamAttentionShowDrafts();
  p.showBotPRDrafts = botPRsShowDrafts();
  p.teamAttentionMaxRows = limited(teamAttentionMaxRows(), 1, 100);
  p.botPRMaxRows = limited(botPRMaxRows(), 1, 100);
  p.sectionOrder = normalizedOrder(sectionOrder());
  p.options = inboxSectionOptions();

  c.myTeam = Config::MyTeam{myTeamFocus(), myTeamMembers(), limited(myTeamMaxRows(), 1, 100), myTeamShowDrafts()};
  c.following = following();
  c.sort = sort();
  c.menuBarStyle = menuBarStyle();
  c.launchAtLogin = launchAtLogin();
  // At least one minute, at most 1440, which is one day.
  c.refreshMinutes = limited(refreshMinutes(), 1, 1440);
  c.teams = teams();
  c.authenticationMode = authenticationMode();
  c.hiddenPullRequests = hiddenPullRequests();
  c.repositoryPriority = repositoryPriority();
  return c;
}

// A section without an entry has the defaults, because updateInboxSection stores nothing that
// equals them.
Config::InboxSectionOptions SettingsViewModel::inboxOptions(Config::InboxSection section) const {
  const auto found = inboxSectionOptions().find(rawValue(section));
  return found != inboxSectionOptions().end() ? found->second : defaultOptions(section);
}

// The change is applied to a copy of the options in effect, so a section without an entry starts
// from the defaults. Turning an option on and then off again thus removes the entry it had
// created. Each call counts as one edit, even if the options end up the same.
void SettingsViewModel::updateInboxSection(Config::InboxSection section,
                                           const std::function<void(Config::InboxSectionOptions &)> &change) {
  Config::InboxSectionOptions options = inboxOptions(section);
  change(options);
  // Sparse: an entry equal to the defaults is not kept.
  inboxSectionOptions.edit([&](auto &map) {
    if (options == defaultOptions(section))
      map.erase(rawValue(section));
    else
      map.insert_or_assign(rawValue(section), options);
  });
}

// Without an entry, inboxOptions answers the defaults again. Resetting a section that has none
// still counts as an edit.
void SettingsViewModel::resetInboxSection(Config::InboxSection section) {
  inboxSectionOptions.edit([&](auto &map) { map.erase(rawValue(section)); });
}

// Three sections share the review request source, so a change to its scope or filters reaches all
// of them. The pointer leads into the value held by groupSettings, so later edits show through it.
const Config::Section *SettingsViewModel::inheritedSource(Config::InboxSection section) const {
  using S = Config::InboxSection;
  switch (section) {
  case S::myPRs:
    return &groupSettings().myOpen;
  case S::myTeam:
  case S::myAttention:
  case S::teamAttention:
    return &groupSettings().reviewRequests;
  case S::bots:
  case S::following:
    break;
  }
  return nullptr;
}

// Falls back in steps: the source's own scope if it has one, otherwise the global scope, which
// sections without a source get directly.
Config::Scope SettingsViewModel::inheritedInboxScope(Config::InboxSection section) const {
  const Config::Section *source = inheritedSource(section);
  return source && source->scope ? *source->scope : currentGlobalScope();
}

// Decided apart from the scope, so a source can have its own filters and still use the global
// scope.
Config::Filters SettingsViewModel::inheritedInboxFilters(Config::InboxSection section) const {
  const Config::Section *source = inheritedSource(section);
  return source && source->filters ? *source->filters : currentGlobalFilters();
}

// The dragged section takes the index the target had. In A, B, C, D, dragging A onto C gives B, C,
// A, D, and dragging D onto B gives A, D, B, C: it lands behind the target when moving down and
// before it when moving up.
void SettingsViewModel::moveSection(Config::InboxSection dragged, Config::InboxSection target) {
  if (dragged == target)
    return;
  std::vector<Config::InboxSection> order = sectionOrder();
  const auto from = std::find(order.begin(), order.end(), dragged);
  const auto to = std::find(order.begin(), order.end(), target);
  if (from == order.end() || to == order.end())
    return;
  // Kept as a number because the erase below invalidates the iterators.
  const auto targetIndex = to - order.begin();
  order.erase(from);
  order.insert(order.begin() + targetIndex, dragged);
  sectionOrder.set(std::move(order));
}

// The entry already there keeps its spelling: adding "Acme" to a list with "acme" changes nothing.
void SettingsViewModel::appendUnique(const QString &value, std::vector<QString> &list) {
  if (std::none_of(list.begin(), list.end(), [&](const QString &entry) { return equalIgnoringCase(entry, value); }))
    list.push_back(value);
}

void SettingsViewModel::removeIgnoringCase(const QString &value, std::vector<QString> &list) {
  std::erase_if(list, [&](const QString &entry) { return equalIgnoringCase(entry, value); });
}

void SettingsViewModel::addOrg(const QString &text) {
  const std::optional<QString> value = TokenInput::normalize(text);
  if (!value)
    return;
  const auto &orgs = scopeOrgs();
  // Checked before the edit, so a repeated organization neither emits changed nor starts a save.
  if (std::any_of(orgs.begin(), orgs.end(), [&](const QString &entry) { return equalIgnoringCase(entry, *value); }))
    return;
  scopeOrgs.edit([&](auto &list) { list.push_back(*value); });
}

// Compares the text as given, without normalizing it first, and counts as an edit even if nothing
// matched.
void SettingsViewModel::removeOrg(const QString &text) {
  scopeOrgs.edit([&](auto &list) { removeIgnoringCase(text, list); });
}

void SettingsViewModel::addMyTeamMember(const QString &text) {
  const std::optional<QString> typed = TokenInput::normalize(text);
  if (!typed)
    return;
  const QString value = typed->toLower();
  const std::vector<QString> one{value};
  // A slash marks a team, such as "acme/core"; anything else is checked as a login. An empty
  // result from QueryPlan means the text was rejected, and what gets stored is the lower-cased
  // text, not QueryPlan's result.
  const bool accepted = value.contains(QLatin1Char('/')) ? !QueryPlan::normalizedTeams(one).empty()
                                                         : !QueryPlan::normalizedLogins(one).empty();
  if (!accepted)
    return;
  myTeamMembers.edit([&](auto &list) { appendUnique(value, list); });
}

// The destination is a gap in the list as it was before the move. With A, B, C, D, offsets 0 and 2
// and destination 4, A and C are taken out, leaving B, D; the index becomes 4 - 2 = 2 and the
// result is B, D, A, C. Moved entries keep their relative order.
void SettingsViewModel::movePriorityRepositories(const std::set<int> &offsets, int destination) {
  std::vector<QString> list = repositoryPriority();
  const int count = static_cast<int>(list.size());
  std::vector<QString> moved;
  for (int offset : offsets) // ascending
    if (offset >= 0 && offset < count)
      moved.push_back(list[static_cast<size_t>(offset)]);
  // Erases from the highest offset down, so the lower offsets still point at the right entries.
  for (auto it = offsets.rbegin(); it != offsets.rend(); ++it)
    if (*it >= 0 && *it < count)
      list.erase(list.begin() + *it);
  const auto before = std::count_if(offsets.begin(), offsets.end(), [&](int offset) { return offset < destination; });
  // The clamp puts a destination beyond the end at the end of the shortened list.
  const auto index = std::clamp<qint64>(destination - before, 0, static_cast<qint64>(list.size()));
  list.insert(list.begin() + index, moved.begin(), moved.end());
  repositoryPriority.set(std::move(list));
}

// The member pointer picks which list of the filters to change, so one method serves each of them.
void SettingsViewModel::addNotificationFilterToken(const QString &text, std::vector<QString> Config::Filters::*list) {
  const std::optional<QString> value = TokenInput::normalize(text);
  if (!value)
    return;
  // Assigned back even when the text was there: it still counts as an edit.
  notificationFilters.edit([&](Config::Filters &filters) { appendUnique(*value, filters.*list); });
}

void SettingsViewModel::removeNotificationFilterToken(const QString &text,
                                                      std::vector<QString> Config::Filters::*list) {
  notificationFilters.edit([&](Config::Filters &filters) { removeIgnoringCase(text, filters.*list); });
}

// The section's own filters win over the global ones. The stored flag says hide, so it is inverted
// here and again in setSectionShowsDrafts.
bool SettingsViewModel::sectionShowsDrafts(const Config::Section &section) const {
  return !section.filters.value_or(currentGlobalFilters()).hideDrafts;
}

bool SettingsViewModel::myPRsShowDrafts() const {
  return sectionShowsDrafts(groupSettings().myOpen);
}

void SettingsViewModel::setMyPRsShowDrafts(bool show) {
  setSectionShowsDrafts(&Config::Sections::myOpen, show);
}

// True only if both sources show drafts, so a mixed state reads as off; the setter writes both and
// ends the mix.
bool SettingsViewModel::myAttentionShowDrafts() const {
  return sectionShowsDrafts(groupSettings().reviewRequests) && sectionShowsDrafts(groupSettings().assigned);
}

// Two edits, so changed is emitted twice, and at the first one the two sources may still differ.
// The restarted timer still makes it one save.
void SettingsViewModel::setMyAttentionShowDrafts(bool show) {
  setSectionShowsDrafts(&Config::Sections::reviewRequests, show);
  setSectionShowsDrafts(&Config::Sections::assigned, show);
}

// A source without filters of its own gets a full copy of the current global ones, with just the
// draft flag set. From then on it no longer follows changes to the global filters, and inbox
// sections that inherit from it get this copy too.
void SettingsViewModel::setSectionShowsDrafts(Config::Section Config::Sections::*source, bool show) {
  groupSettings.edit([&](Config::Sections &sections) {
    Config::Section &section = sections.*source;
    Config::Filters filters = section.filters.value_or(currentGlobalFilters());
    filters.hideDrafts = !show;
    section.filters = filters;
  });
}

} // namespace zorvane
