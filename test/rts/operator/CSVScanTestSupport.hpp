/*
 * Feeds a csv or text scan from memory: the base class receives a pointer to the static read
 * function, which finds the string through the source it is called with.
 */
#pragma once
//---------------------------------------------------------------------------
#include "rts/operator/CSVScanOperator.hpp"
#include <string>
#include <utility>
//---------------------------------------------------------------------------
namespace talvo::operatortest {
//---------------------------------------------------------------------------
/// The input of a csv or text scan held in a string
struct StringDataSource : CSVScanOperator::DataSource {
    /// The input
    std::string input;
    /// Constructor
    explicit StringDataSource(std::string input) : CSVScanOperator::DataSource{&readInput}, input(std::move(input)) {}
    /// The input bytes
    static CSVScanOperator::Bytes readInput(CSVScanOperator::DataSource* source) {
        auto& self = *static_cast<StringDataSource*>(source);
        // The bytes point into the string, so the source must outlive the scan and its input must
        // stay unchanged meanwhile.
        return {self.input.data(), self.input.size()};
    }
};
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
