#pragma once
// The coroutine library types the sequences are made of. The browser build's standard library
// (libc++ 13) has them only under std::experimental; its compiler drives either the same way.

#if __has_include(<coroutine>)
#include <coroutine>
namespace engine::coro {
using std::coroutine_handle;
using std::suspend_always;
}  // namespace engine::coro
#else
#include <experimental/coroutine>
namespace engine::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
}  // namespace engine::coro
#endif
