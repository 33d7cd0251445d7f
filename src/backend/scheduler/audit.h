#pragma once
// The schedule audit: what the stored plan breaks, as a list of findings for the pages.
//
// Every scheduled session dated after today is checked: on a day now closed or restricted for
// its topic, left over from a deleted topic, one topic planned twice on a day, a day over its
// session cap, a day far over the minutes budget (the 14 days before an exam excepted).
// Sessions the user placed ("manual", "extra") are never reported as blocked or orphaned but
// count towards load and duplicates. The audit only reads.
//
// Thread safety: reads storage through its own connection; any thread may call it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "backend/database/database.h"
#include "backend/scheduler/plan_inputs.h"
#include "common/dates.h"
#include "common/json.h"

namespace quillet::scheduler {

// The findings, sorted by day, then kind. Each record left out is loaded from storage; topics
// and sessions always are.
Json audit_schedule(database::Store& store, const PlanRecords& records = {});

// One finding: kind, what, why, when, text ("what — why"), and with `until` also `free_from`
// (the day after, when `until` is a date).
Json _issue(std::string_view kind, std::string_view what, std::string_view why, std::string_view when,
            const std::optional<std::string>& until = std::nullopt);

struct BlockedReason {
  std::string reason;                // the reasons joined by " and ", or "that day is not available"
  std::optional<std::string> until;  // the latest end date among the entries that gave a reason
};
// Why `day` is closed to the topic: its days off, reduced days below the topic's priority and
// the restrictions that pause it, in list order.
BlockedReason _why_blocked(std::string_view day, const PlanTopic& topic,
                           const std::vector<PlanSpecialDate>& special_dates,
                           const std::vector<PlanRestriction>& restrictions);

// "Fri 3 Jan"; a text that is not a date comes back unchanged.
std::string _pretty(std::string_view day);
std::string _pretty(Date day);
// The pretty day, or two of them joined by an en dash when they differ.
std::string _span(std::string_view first, std::string_view last);

}  // namespace quillet::scheduler
