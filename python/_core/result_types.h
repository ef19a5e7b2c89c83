// The module's result types made from their field tables
// (src/api/result_fields.h): one read-only property per row with its help
// text, a repr that names every field, the batch columns, and the list of
// fields that python/quorv builds its batch types from.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/result_fields.h"
#include "glue.h"

namespace quorv::detail {

// A field that is a table: a numpy array in Python.
template <class Value>
constexpr bool is_table = std::is_same_v<Value, std::vector<double>>;

template <class Row>
using row_value = typename std::remove_cvref_t<Row>::value_type;

// A result as Python holds it: its figures, each table moved out once into
// a read-only numpy array, in the order of the table's rows.
template <class Result>
struct held_result {
  Result figures;
  std::vector<pybind11::object> tables;
};

template <class Result, class Table>
held_result<Result> held(Result&& result, const Table& table) {
  held_result<Result> h;
  for_each_field(table, [&](const auto& row) {
    if constexpr (is_table<row_value<decltype(row)>>)
      h.tables.push_back(read_only_array(std::move(result.*row.member)));
  });
  h.figures = std::move(result);
  return h;
}

// type(field=value, ...): scalars as Python writes them, tables in numpy's
// summarised form, so that a repr stays a few lines long.
std::string repr_of(pybind11::handle self, const std::string& type_name,
                    const std::vector<std::string>& fields);

// "float", "int", "bool", "array" or "verdict" (the reasons' mask, a tuple
// of words in one result): what a field of this type is in Python.
template <class Value>
constexpr const char* kind_of() {
  if constexpr (is_table<Value>) return "array";
  else if constexpr (std::is_same_v<Value, std::uint32_t>) return "verdict";
  else if constexpr (std::is_same_v<Value, bool>) return "bool";
  else if constexpr (std::is_integral_v<Value>) return "int";
  else return "float";
}

// Adds (name, kind, doc) of every row to _core._result_fields[type_name].
template <class Table>
void register_fields(pybind11::module_& m, const char* type_name, const Table& table) {
  if (!pybind11::hasattr(m, "_result_fields")) m.attr("_result_fields") = pybind11::dict();
  pybind11::list rows;
  for_each_field(table, [&](const auto& row) {
    rows.append(pybind11::make_tuple(row.name, kind_of<row_value<decltype(row)>>(), row.doc));
  });
  m.attr("_result_fields")[type_name] = pybind11::tuple(rows);
}

// The Python type quorv.<type_name> of held_result<Result>.
template <class Result, class Table>
void bind_result_type(pybind11::module_& m, const char* type_name, const char* doc,
                      const Table& table) {
  using held_type = held_result<Result>;
  pybind11::class_<held_type> type(m, type_name, doc);
  type.attr("__module__") = "quorv";  // where users meet it
  std::size_t next_table = 0;
  std::vector<std::string> names;
  for_each_field(table, [&](const auto& row) {
    names.emplace_back(row.name);
    if constexpr (is_table<row_value<decltype(row)>>)
      type.def_property_readonly(
          row.name, [k = next_table++](const held_type& h) { return h.tables[k]; }, row.doc);
    else
      type.def_property_readonly(
          row.name, [member = row.member](const held_type& h) { return h.figures.*member; },
          row.doc);
  });
  type.def("__repr__", [name = std::string(type_name), names](const pybind11::object& self) {
    return repr_of(self, name, names);
  });
  register_fields(m, type_name, table);
}

// Field by field, the results over the series as read-only numpy arrays
// (the tables left out).
template <class Result, class Table>
pybind11::dict columns_of(const std::vector<Result>& results, const Table& table) {
  pybind11::dict columns;
  for_each_field(table, [&](const auto& row) {
    using value = row_value<decltype(row)>;
    if constexpr (!is_table<value>) {
      std::vector<value> column;
      column.reserve(results.size());
      for (const Result& r : results) column.push_back(r.*row.member);
      columns[row.name] = read_only_array(std::move(column));
    }
  });
  return columns;
}

// The columns of a batch that holds one vector per field.
template <class Batch, class Table>
pybind11::dict columns_of_batch(Batch&& batch, const Table& table) {
  pybind11::dict columns;
  for_each_field(table, [&](const auto& row) {
    if constexpr (has_column<std::remove_cvref_t<decltype(row)>>)
      columns[row.name] = read_only_array(std::move(batch.*row.column));
  });
  return columns;
}

}  // namespace quorv::detail
