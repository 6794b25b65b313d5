#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
template <std::size_t Capacity, typename Signature>
class InlineCallback;
//---------------------------------------------------------------------------
/// A type-erased callable that never allocates: the callable is copied into
/// Capacity bytes of inline storage, so it must be trivially copyable and
/// trivially destructible (as a rule a lambda that captures a few pointers or
/// references). The object is the storage followed by one function pointer;
/// all bytes zero means empty. The code generators hand bodies and sources to
/// the IR builder this way.
template <std::size_t Capacity, typename Result, typename... Args>
class InlineCallback<Capacity, Result(Args...)> {
    /// The captured callable
    alignas(void*) unsigned char storage[Capacity];
    /// Calls the callable in storage; null when empty
    Result (*invoke)(void* storage, Args... args);

    /// Calls a callable of type F held in storage
    template <typename F>
    static Result call(void* storage, Args... args) {
        return (*std::launder(static_cast<F*>(storage)))(std::forward<Args>(args)...);
    }

    public:
    /// Constructor, empty
    constexpr InlineCallback() : storage{}, invoke(nullptr) {}
    /// Constructor from a callable
    template <typename F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, InlineCallback> && std::is_invocable_r_v<Result, std::remove_cvref_t<F>&, Args...>)
    InlineCallback(F&& function) : storage{}, invoke(&call<std::remove_cvref_t<F>>) {
        using Function = std::remove_cvref_t<F>;
        static_assert(sizeof(Function) <= Capacity, "the callable captures too much for the inline storage");
        static_assert(alignof(Function) <= alignof(void*), "the callable needs at most pointer alignment");
        static_assert(std::is_trivially_copyable_v<Function> && std::is_trivially_destructible_v<Function>, "the callable must be trivially copyable");
        new (storage) Function(static_cast<F&&>(function));
    }

    /// Calls the callable; it must not be empty
    Result operator()(Args... args) { return invoke(storage, std::forward<Args>(args)...); }
    /// Is a callable held?
    explicit operator bool() const { return invoke != nullptr; }
    /// Makes the callback empty
    void reset() {
        std::memset(storage, 0, Capacity);
        invoke = nullptr;
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
