#pragma once
//---------------------------------------------------------------------------
namespace talvo {
//---------------------------------------------------------------------------
class TypeLogic;
//---------------------------------------------------------------------------
// The logic objects of the type units that exist so far; logicForType
// dispatches to them by type id. Each is a constant-initialised static object
// of its unit, usable at any time.
//---------------------------------------------------------------------------
/// The logic of unknown (id 0)
const TypeLogic& unknownLogic();
/// The logic of void (id 1)
const TypeLogic& voidLogic();
/// The logic of boolean (id 2)
const TypeLogic& boolLogic();
/// The logic of smallint (id 3)
const TypeLogic& smallIntLogic();
/// The logic of integer (id 4)
const TypeLogic& integerLogic();
/// The logic of bigint (id 5)
const TypeLogic& bigIntLogic();
/// The logic of numeric (id 6)
const TypeLogic& numericLogic();
/// The logic of bignumeric (id 7)
const TypeLogic& bigNumericLogic();
/// The logic of double precision (id 8)
const TypeLogic& doubleLogic();
/// The logic of char(1) (id 9)
const TypeLogic& char1Logic();
/// The logic of char(n) (id 10)
const TypeLogic& charLogic();
/// The logic of text and varchar (id 11)
const TypeLogic& textLogic();
/// The logic of bit(n) (id 12)
const TypeLogic& bitLogic();
/// The logic of bit varying(n) (id 13)
const TypeLogic& bitVaryingLogic();
/// The logic of JSON (id 19)
const TypeLogic& jsonLogic();
/// The logic of JSONB (id 20)
const TypeLogic& jsonbLogic();
/// The logic of every array type (id 21 and every type word with the array bit)
const TypeLogic& arrayLogic();
/// The logic of bytea (id 22)
const TypeLogic& byteArrayLogic();
/// The logic of date (id 14)
const TypeLogic& dateLogic();
/// The logic of time (id 15)
const TypeLogic& timeLogic();
/// The logic of timestamp (id 16)
const TypeLogic& timestampLogic();
/// The logic of timestamptz (id 17)
const TypeLogic& timestampTZLogic();
/// The logic of interval (id 18)
const TypeLogic& intervalLogic();
//---------------------------------------------------------------------------
}
//---------------------------------------------------------------------------
