// Assertions a module makes about the state it owns (a group's state, the
// session's unit and savepoints, a send-buffer file's slot): a call made in
// a state its function does not take is a fault of the program, found where
// it happens rather than as a lost or doubled record later.
//
// Active where VK_CHECKS is defined: the sanitizer, fuzz and debug builds,
// and where a build asks for them (-DVELMARKON_CHECKS=ON, the mutation
// runs). In the Release build the condition is compiled but not evaluated.
// A failed assertion names itself on standard error and aborts the process:
// what the group had not committed is undone by the database, as after a
// crash.
#pragma once

[[noreturn]] void Vk_AssertFailed(const char* what, const char* file, int line);

#if defined(VK_CHECKS)
#define VK_ASSERT(cond) ((cond) ? (void)0 : Vk_AssertFailed(#cond, __FILE__, __LINE__))
#else
#define VK_ASSERT(cond) ((void)sizeof(!(cond)))
#endif

// True where the assertions are active (tests that provoke one).
constexpr bool Vk_Checks() {
#if defined(VK_CHECKS)
  return true;
#else
  return false;
#endif
}
