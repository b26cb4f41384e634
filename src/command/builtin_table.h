// The compiled built-in function table: one entry per built-in, in name-table order, generated
// from resources/builtins.def together with the name and parameter tables. Each entry calls its
// function through a thunk that takes the interpreter's pointer-sized argument slots and converts
// each to the parameter's real C type (numbers narrowed back to their width, strings and handles
// as pointers), and widens the result back into a slot. The thunk is instantiated from the
// function's own declaration, so a definition line whose parameter count or kinds disagree with the
// function stops the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

namespace vq {

using BuiltInThunk = intptr_t (*)(const intptr_t* slots);

struct BuiltInEntry {
  BuiltInThunk thunk;
  const void* entry;  // the function itself: the identity that ArgCount compares
};

extern const BuiltInEntry kBuiltInTable[];
extern const size_t kBuiltInTableCount;

namespace thunk {

template <class T>
struct Signature;
template <class R, class... A>
struct Signature<R (*)(A...)> {
  using Result = R;
  static constexpr size_t kArity = sizeof...(A);
  static constexpr bool kVariadic = false;
  template <size_t I>
  using Param = std::tuple_element_t<I, std::tuple<A...>>;
};
// A function with a variable argument list (MsgPrintf): the definition line gives its fixed
// parameters and then the values; by name, every value is passed as a text.
template <class R, class... A>
struct Signature<R (*)(A..., ...)> {
  using Result = R;
  static constexpr size_t kArity = sizeof...(A);
  static constexpr bool kVariadic = true;
  template <size_t I>
  using Param = std::tuple_element_t<(I < sizeof...(A) ? I : 0), std::tuple<A..., const char*>>;
};

template <class T>
inline constexpr bool kNumeric = std::is_integral_v<T> || std::is_enum_v<T>;

// Codes whose argument is text (a pointer), codes evaluated as numbers, and codes that may stand
// for either a handle (pointer) or a plain number.
constexpr bool IsTextCode(uint8_t c) {
  return c == 2 || c == 15;
}
constexpr bool IsNumberCode(uint8_t c) {
  return c == 1 || c == 4 || c == 6 || c == 7 || c == 8 || c == 13 || c == 14;
}

template <class T>
T FromSlot(intptr_t slot) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<T>(slot);
  } else {
    return static_cast<T>(slot);
  }
}

template <class R>
intptr_t ToSlot(R value) {
  if constexpr (std::is_pointer_v<R>) {
    return reinterpret_cast<intptr_t>(value);
  } else {
    return static_cast<intptr_t>(value);
  }
}

template <auto F, uint8_t Result, uint8_t... Codes>
struct Checked {
  using Sig = Signature<decltype(F)>;
  static_assert(Sig::kArity == sizeof...(Codes) ||
                    (Sig::kVariadic && Sig::kArity <= sizeof...(Codes)),
                "builtins.def: parameter count differs from the function's declaration");

  // The C type of slot I: the declared parameter, or a text for a variable-list value.
  template <size_t I>
  using Arg = std::conditional_t<(I < Sig::kArity), typename Sig::template Param<I>, const char*>;
  static_assert((Result == 0) == std::is_void_v<typename Sig::Result>,
                "builtins.def: a void result must be declared void, and only it");

  template <size_t... I>
  static constexpr bool KindsAgree(std::index_sequence<I...>) {
    [[maybe_unused]] constexpr uint8_t codes[] = {Codes..., 0};
    return ((IsTextCode(codes[I])     ? std::is_pointer_v<Arg<I>>
             : IsNumberCode(codes[I]) ? kNumeric<Arg<I>>
                                      : true) &&
            ...);
  }
  static_assert(KindsAgree(std::make_index_sequence<sizeof...(Codes)>()),
                "builtins.def: a string parameter is not a pointer, or a number is not a number");

  template <size_t... I>
  static intptr_t Call(const intptr_t* slots, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<typename Sig::Result>) {
      F(FromSlot<Arg<I>>(slots[I])...);
      return 0;
    } else {
      return ToSlot(F(FromSlot<Arg<I>>(slots[I])...));
    }
  }
  static intptr_t Thunk(const intptr_t* slots) {
    return Call(slots, std::make_index_sequence<sizeof...(Codes)>());
  }
};

}  // namespace thunk

#define VQ_BUILTIN(function, ...)                                                                \
  BuiltInEntry {                                                                                 \
    &thunk::Checked<&::function, __VA_ARGS__>::Thunk, reinterpret_cast<const void*>(&::function) \
  }

}  // namespace vq
