// SPDX-License-Identifier: GPL-3.0-or-later
// The controller models the editor knows, in the order of the model choice. Everything about
// one model lives in its descriptor (ModelDescriptor.h); this is only its name in code.
#pragma once

namespace tovrel {

enum class Model { Quibo, Orlek, Tesmar, Zunic };

}  // namespace tovrel
