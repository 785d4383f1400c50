// SPDX-License-Identifier: GPL-3.0-or-later
// Runs a long job (detection, a transfer) off the user-interface thread while the windows keep
// painting. When the job runs longer than `showAfterMs`, a modal progress dialog with `label`
// and a Cancel button appears; Cancel calls `cancel`, after which the job must end soon.
// Returns once the job has returned. The caller keeps other commands from starting meanwhile.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace tovrel {

constexpr const char* kProgressObjectName = "busyProgress";

void runWithProgress(QWidget* parent, const QString& label, const std::function<void()>& job,
                     const std::function<void()>& cancel, int showAfterMs = 500);

}  // namespace tovrel
