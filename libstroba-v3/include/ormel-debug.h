// Link-level interface of the C++ runtime's checked containers: the base
// records that debug-mode containers and iterators derive from, and the
// error formatter that prints a misuse report and aborts.  The field order
// is shared with the inline header code and must not change.
#ifndef LIBSTROBA_ORMEL_DEBUG_H
#define LIBSTROBA_ORMEL_DEBUG_H

#include <cstddef>
#include <pthread.h>
#include <typeinfo>

namespace __ormel_internal
{
// The runtime's pool of 16 mutexes; an index always yields the same one.
pthread_mutex_t &get_mutex (unsigned char index);
} // namespace __ormel_internal

namespace __ormel_debug
{

// Declared ahead because each base class points to the other.
class _Safe_sequence_base;

// The record a checked iterator derives from; the example's iterator attaches in its constructor
// and detaches in its destructor.
class _Safe_iterator_base
{
public:
  // The sequence this iterator is attached to.
  _Safe_sequence_base *_M_owner;
  // The sequence has a field of the same name; the example's clear() increments that one to make
  // every iterator singular.
  unsigned int _M_generation;
  // _M_prev_it and _M_next_it are links to other iterator records; the sequence holds list heads
  // of the same type.
  _Safe_iterator_base *_M_prev_it;
  _Safe_iterator_base *_M_next_it;

  void _M_attach (_Safe_sequence_base *seq, bool constant);
  // Each attach or detach operation has a _single form that is declared throw ().
  void _M_attach_single (_Safe_sequence_base *seq, bool constant) throw ();
  void _M_detach ();
  void _M_detach_single () throw ();
  void _M_reset () throw ();
  // The example's operator* calls this before reading and reports __msg_bad_deref when it is true.
  bool _M_singular () const throw ();
  bool _M_can_compare (const _Safe_iterator_base &other) const throw ();
  pthread_mutex_t &_M_get_mutex () throw ();
};

// The record a checked container derives from; the example's destructor calls _M_detach_all on it.
class _Safe_sequence_base
{
public:
  // _M_mutable_list and _M_const_list are the two iterator list heads.
  _Safe_iterator_base *_M_mutable_list;
  _Safe_iterator_base *_M_const_list;
  unsigned int _M_generation;

  pthread_mutex_t &_M_get_mutex () throw ();
  void _M_attach (_Safe_iterator_base *it, bool constant);
  void _M_attach_single (_Safe_iterator_base *it, bool constant) throw ();
  void _M_detach (_Safe_iterator_base *it);
  void _M_detach_single (_Safe_iterator_base *it) throw ();
  void _M_detach_all ();
  void _M_detach_singular ();
  void _M_revalidate_singular ();
  void _M_swap (_Safe_sequence_base &other) throw ();
};

// Adds two more list heads, which brings the size from 24 to 40 bytes.
class _Safe_unordered_container_base : public _Safe_sequence_base
{
public:
  _Safe_iterator_base *_M_local_list;
  _Safe_iterator_base *_M_const_local_list;

  void _M_attach_local (_Safe_iterator_base *it, bool constant);
  void _M_attach_local_single (_Safe_iterator_base *it, bool constant) throw ();
  void _M_detach_local (_Safe_iterator_base *it);
  void _M_detach_local_single (_Safe_iterator_base *it) throw ();
  // These functions are not virtual, so this _M_detach_all and _M_swap hide the base versions only
  // when called through this class.
  void _M_detach_all ();
  void _M_swap (_Safe_unordered_container_base &other) throw ();
};

// Adds no fields, as the size assertion below checks; its functions hide the iterator base's
// versions of the same names.
class _Safe_local_iterator_base : public _Safe_iterator_base
{
public:
  _Safe_unordered_container_base *_M_get_container () const throw ();
  void _M_attach (_Safe_sequence_base *seq, bool constant);
  void _M_attach_single (_Safe_sequence_base *seq, bool constant) throw ();
  void _M_detach ();
  void _M_detach_single () throw ();
};

// The numbers are fixed and have gaps; _M_message takes one of them.
enum _Debug_msg_id
{
  __msg_valid_range = 0,
  __msg_insert_singular = 1,
  __msg_insert_different = 2,
  __msg_erase_bad = 3,
  __msg_erase_different = 4,
  __msg_subscript_oob = 5,
  __msg_empty = 6,
  __msg_bad_bitset_write = 13,
  __msg_init_singular = 21,
  __msg_bad_deref = 25,
  __msg_bad_inc = 26,
  __msg_iter_compare_bad = 31,
  __msg_compare_different = 32,
  __msg_irreflexive_ordering = 52
};

// Full-backtrace routine of the runtime's backtrace support.
typedef int (*__bt_frame_callback) (void *data, unsigned long pc,
                                    const char *file, int line,
                                    const char *function);
typedef void (*__bt_error_callback) (void *data, const char *msg, int errnum);
// The example's walk_stack has this signature and adds one to skip to leave out its own frame.
typedef int (*__bt_full_walker) (void *state, int skip,
                                 __bt_frame_callback callback,
                                 __bt_error_callback error_callback,
                                 void *data);

// The caller fills the fields and the parameters and then calls _M_message (id)._M_error (), which
// never returns. The example zeroes the whole record first, so unused slots have kind
// __unused_param and null pointers.
class _Error_formatter
{
public:
  // A tagged union: _M_kind selects which member of _M_data is in use.
  struct _Parameter
  {
    enum _Kind
    {
      __unused_param = 0,
      __iterator_param = 1,
      __sequence_param = 2,
      __integer_param = 3,
      __string_param = 4,
      __instance_param = 5,
      __iterator_value_type_param = 6
    };

    // _Named, _Type and _Instance each add one field to the one before, so the union members share
    // a common prefix.
    struct _Named
    {
      const char *_M_name;
    };
    struct _Type : _Named
    {
      const std::type_info *_M_type_info;
    };
    struct _Instance : _Type
    {
      const void *_M_address_of;
    };

    int _M_kind;
    union
    {
      // The example sets _M_constness_code to 2 and _M_state_code to 1, as its own comments there
      // say.
      struct : _Instance
      {
        int _M_constness_code;
        int _M_state_code;
        const void *_M_sequence;
        const std::type_info *_M_seq_type_info;
      } _M_iterator;
      _Instance _M_sequence;
      struct : _Named
      {
        long _M_int_value;
      } _M_integer;
      struct : _Named
      {
        const char *_M_str_value;
      } _M_string;
      _Instance _M_instance;
      _Type _M_iterator_value_type;
    } _M_data;

    void _M_print_field (const _Error_formatter *formatter,
                         const char *name) const;
    void _M_print_description (const _Error_formatter *formatter) const;
  };

  const char *_M_source_file;
  unsigned int _M_source_line;
  // There are nine parameter slots, and _M_param_count gives how many of them are filled.
  _Parameter _M_params[9];
  size_t _M_param_count;
  // It is mutable, so the const _M_message may store into it.
  mutable const char *_M_text;
  const char *_M_function_name;
  // The example sets these to a bt_state and walk_stack, which produce the report's backtrace.
  void *_M_bt_state;
  __bt_full_walker _M_bt_walker;

  const _Error_formatter &_M_message (_Debug_msg_id id) const throw ();
  [[noreturn]] void _M_error () const;

  // Kept for link compatibility; they do nothing.
  template <typename _Tp>
  void _M_format_word (char *buf, int n, const char *fmt, _Tp value) const
    throw ();
  void _M_print_word (const char *word) const;
  void _M_print_string (const char *text) const;
  void _M_get_max_length () const throw ();

  static const char *const _S_debug_messages[];
};

// The records are not all standard-layout (fields in a base and a derived
// class), but they have no virtual bases, so offsetof is reliable here (the
// build turns the compiler's invalid-offsetof warning off for this code).
static_assert (sizeof (_Safe_iterator_base) == 32, "iterator base layout");
// With 8-byte pointers, the 4-byte _M_generation at offset 8 is padded to 16, and the size is 32.
static_assert (offsetof (_Safe_iterator_base, _M_generation) == 8,
               "iterator base layout");
static_assert (offsetof (_Safe_iterator_base, _M_prev_it) == 16,
               "iterator base layout");
static_assert (offsetof (_Safe_iterator_base, _M_next_it) == 24,
               "iterator base layout");
// Two pointers plus the padded 4-byte generation give 24.
static_assert (sizeof (_Safe_sequence_base) == 24, "sequence base layout");
static_assert (offsetof (_Safe_sequence_base, _M_const_list) == 8,
               "sequence base layout");
static_assert (offsetof (_Safe_sequence_base, _M_generation) == 16,
               "sequence base layout");
static_assert (sizeof (_Safe_unordered_container_base) == 40,
               "unordered base layout");
static_assert (offsetof (_Safe_unordered_container_base, _M_local_list) == 24,
               "unordered base layout");
static_assert (sizeof (_Safe_local_iterator_base)
                 == sizeof (_Safe_iterator_base),
               "local iterator base has no fields of its own");
// 8 bytes for the padded int _M_kind plus 48 for the largest member, _M_iterator, whose five
// pointers and two ints take 48 bytes, give 56.
static_assert (sizeof (_Error_formatter::_Parameter) == 56, "parameter layout");
static_assert (offsetof (_Error_formatter::_Parameter, _M_data) == 8,
               "parameter layout");
// After the 8-byte file pointer, the 4-byte line at offset 8 is padded to 16 for _M_params.
static_assert (offsetof (_Error_formatter, _M_source_line) == 8,
               "formatter layout");
static_assert (offsetof (_Error_formatter, _M_params) == 16,
               "formatter layout");
// 16 + 9 * 56 = 520, so the 8-byte count ends at 528, where _M_text begins.
static_assert (offsetof (_Error_formatter, _M_param_count) == 16 + 9 * 56,
               "formatter layout");
static_assert (offsetof (_Error_formatter, _M_text) == 528, "formatter layout");
static_assert (offsetof (_Error_formatter, _M_function_name) == 536,
               "formatter layout");
static_assert (offsetof (_Error_formatter, _M_bt_state) == 544,
               "formatter layout");
static_assert (offsetof (_Error_formatter, _M_bt_walker) == 552,
               "formatter layout");

} // namespace __ormel_debug

#endif
