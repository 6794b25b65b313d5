#pragma once
//---------------------------------------------------------------------------
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
template <typename Signature>
class Callback;
//---------------------------------------------------------------------------
/// The server's move-only type-erased callable: an operations table and a
/// small inline storage for the captured state (callables that do not fit,
/// or may throw when moved, are kept on the heap). An empty callback is
/// recognisable and must not be invoked.
template <typename R, typename... Args>
class Callback<R(Args...)> {
    public:
    /// The bytes of captured state kept inline
    static constexpr std::size_t inlineSize = 48;

    private:
    /// The operations on the stored callable
    struct Operations {
        /// Destroys the callable and releases its storage
        void (*destroy)(void* storage);
        /// Moves the callable from one storage into another, empty one
        void (*move)(void* from, void* to);
        /// Invokes the callable
        R (*invoke)(void* storage, Args... args);
    };

    /// Does the callable live in the inline storage?
    template <typename F>
    static constexpr bool storedInline = sizeof(F) <= inlineSize && alignof(F) <= alignof(std::max_align_t) && std::is_nothrow_move_constructible_v<F>;

    /// The operations of an inline callable
    template <typename F>
    static constexpr Operations inlineOperations{
        [](void* storage) { static_cast<F*>(storage)->~F(); },
        [](void* from, void* to) {
            new (to) F(std::move(*static_cast<F*>(from)));
            static_cast<F*>(from)->~F();
        },
        [](void* storage, Args... args) -> R { return (*static_cast<F*>(storage))(std::forward<Args>(args)...); }};
    /// The operations of a callable on the heap; the storage holds its pointer
    template <typename F>
    static constexpr Operations heapOperations{
        [](void* storage) { delete *static_cast<F**>(storage); },
        [](void* from, void* to) { *static_cast<F**>(to) = *static_cast<F**>(from); },
        [](void* storage, Args... args) -> R { return (**static_cast<F**>(storage))(std::forward<Args>(args)...); }};

    /// The operations; null when empty
    const Operations* operations = nullptr;
    /// The captured state
    alignas(std::max_align_t) unsigned char storage[inlineSize];

    public:
    /// Constructor; an empty callback
    Callback() noexcept = default;
    /// Constructor from a callable
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, Callback>>>
    Callback(F&& function) {
        using Stored = std::decay_t<F>;
        if constexpr (storedInline<Stored>) {
            new (storage) Stored(std::forward<F>(function));
            operations = &inlineOperations<Stored>;
        } else {
            *reinterpret_cast<Stored**>(storage) = new Stored(std::forward<F>(function));
            operations = &heapOperations<Stored>;
        }
    }
    /// Move constructor; other becomes empty
    Callback(Callback&& other) noexcept : operations(other.operations) {
        if (operations) operations->move(other.storage, storage);
        other.operations = nullptr;
    }
    /// Move assignment; destroys the previous callable without invoking it
    Callback& operator=(Callback&& other) noexcept {
        if (this != &other) {
            reset();
            operations = other.operations;
            if (operations) operations->move(other.storage, storage);
            other.operations = nullptr;
        }
        return *this;
    }
    /// Destructor
    ~Callback() { reset(); }
    Callback(const Callback&) = delete;
    Callback& operator=(const Callback&) = delete;

    /// Destroys the callable without invoking it; the callback becomes empty
    void reset() noexcept {
        if (operations) operations->destroy(storage);
        operations = nullptr;
    }
    /// Is a callable stored?
    explicit operator bool() const noexcept { return operations; }
    /// Invokes the callable; the callback must not be empty
    R operator()(Args... args) { return operations->invoke(storage, std::forward<Args>(args)...); }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
