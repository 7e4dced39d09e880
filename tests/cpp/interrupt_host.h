// Test helper: a host whose interrupt poll throws Interrupted once an
// interrupt is pending (and clears it), as R's does through the bridge: at
// every explicit poll and at every progress step, displayed or not.
#ifndef DYADIX_TEST_INTERRUPT_HOST_H
#define DYADIX_TEST_INTERRUPT_HOST_H

#include "r_bridge.h"

struct Interrupted {};

inline int& interrupts_pending() {
  static int pending = 0;
  return pending;
}

// Installs the host for its lifetime; the R-free defaults come back after.
class Interrupt_host {
public:
  Interrupt_host() {
    bridge::Hooks hooks = bridge::default_hooks();
    hooks.check_interrupt = poll;
    hooks.progress_tick = [](void*, unsigned long) { poll(); };
    bridge::install(hooks);
  }
  ~Interrupt_host() { bridge::install(bridge::default_hooks()); }
  Interrupt_host(const Interrupt_host&) = delete;
  Interrupt_host& operator=(const Interrupt_host&) = delete;

private:
  static void poll() {
    if (interrupts_pending()) {
      interrupts_pending() = 0;
      throw Interrupted();
    }
  }
};

#endif
