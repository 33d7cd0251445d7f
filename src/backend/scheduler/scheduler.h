#pragma once
// The planner: everything that places review sessions and workouts on days.
//
//   plan_inputs.h  the records a planner call plans from (PlanRecords) and their typed view:
//                  settings, topics, special dates, restrictions and exams
//   placement.h    exam links, day availability and capacity, restrictions, the slot search,
//                  the session record
//   audit.h        the schedule audit: what the stored plan breaks
//   workouts.h     keeping workouts off closed days
#include "backend/scheduler/audit.h"
#include "backend/scheduler/placement.h"
#include "backend/scheduler/plan_inputs.h"
#include "backend/scheduler/workouts.h"
