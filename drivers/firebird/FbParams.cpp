#include "drivers/firebird/FbParams.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "drivers/firebird/FbStatus.h"
#include "drivers/firebird/FbTypes.h"

namespace dbxfb {

namespace {

constexpr int kMaxText = std::numeric_limits<short>::max() - 2;

template <typename T>
void Store(char* p, T value) {
    std::memcpy(p, &value, sizeof value);
}

bool IsText(short type) {
    return type == SQL_TEXT || type == SQL_VARYING;
}

bool FitsIn(int64_t x, int64_t low, int64_t high) {
    return x >= low && x <= high;
}

// Whether a value of the parameter's kind goes in the parameter's own type unchanged: a scaled
// number at the parameter's scale, a number within the type's range.
bool Fits(const dbx::Value& v, const Described& d) {
    if (v.kind == dbx::FieldKind::BCD && v.scale != d.scale) return false;
    switch (d.type) {
        case SQL_SHORT:
            return FitsIn(v.i, INT16_MIN, INT16_MAX);
        case SQL_LONG:
            return FitsIn(v.i, INT32_MIN, INT32_MAX);
        case SQL_FLOAT:
            return !std::isfinite(v.d) || std::fabs(v.d) <= std::numeric_limits<float>::max();
        default:
            return true;
    }
}

// The type of the value's own kind, for a value that is not of the parameter's kind or does not
// fit its type: the server converts it to the parameter's type, or reports why it cannot.
Target OwnType(const dbx::Value& v, const Described& d) {
    Target t;
    switch (v.kind) {
        case dbx::FieldKind::String:
            t.type = SQL_VARYING;
            break;
        case dbx::FieldKind::FixedChar:
            t.type = v.s.empty() ? SQL_VARYING : SQL_TEXT;
            break;
        case dbx::FieldKind::Smallint:
        case dbx::FieldKind::Integer:
        case dbx::FieldKind::Largeint:
            t.type = v.kind == dbx::FieldKind::Smallint && FitsIn(v.i, INT16_MIN, INT16_MAX)
                         ? SQL_SHORT
                     : v.kind != dbx::FieldKind::Largeint && FitsIn(v.i, INT32_MIN, INT32_MAX)
                         ? SQL_LONG
                         : SQL_INT64;
            break;
        case dbx::FieldKind::BCD:
            t.type = SQL_INT64;
            t.scale = static_cast<short>(v.scale);
            break;
        case dbx::FieldKind::Float:
            t.type = SQL_DOUBLE;
            break;
        case dbx::FieldKind::Date:
            t.type = SQL_TYPE_DATE;
            break;
        case dbx::FieldKind::Time:
            t.type = SQL_TYPE_TIME;
            break;
        case dbx::FieldKind::TimeStamp:
            t.type = SQL_TIMESTAMP;
            break;
        case dbx::FieldKind::Boolean:
            t.type = SQL_BOOLEAN;
            break;
        case dbx::FieldKind::Blob:
            t.type = SQL_BLOB;
            break;
        case dbx::FieldKind::Memo:
            t.type = SQL_BLOB;
            t.subType = 1;
            break;
        case dbx::FieldKind::Unknown:
            break;
    }
    // Text keeps the character set the parameter was described with.
    if (IsText(t.type) && IsText(d.type)) t.subType = d.subType;
    return t;
}

// The type a non-null value is bound in: the parameter's own, as the statement's input
// description gives it, when the value is of the parameter's kind and fits it (a value read
// from a column goes back exactly as it was read), else the value's own kind's.
Target TargetFor(const dbx::Value& v, const Described& d) {
    if (v.kind != d.kind || !Fits(v, d)) return OwnType(v, d);
    Target t;
    t.type = d.type;
    t.scale = v.kind == dbx::FieldKind::BCD ? d.scale : 0;
    t.subType = d.subType;
    t.length = d.length;
    return t;
}

// Stores a number, a date, a time or a boolean in the representation of `t`'s type at `data`;
// false for a type that is none of these.
bool PutFixed(char* data, const dbx::Value& v, Target& t) {
    switch (t.type) {
        case SQL_SHORT:
            Store(data, static_cast<int16_t>(v.i));
            return true;
        case SQL_LONG:
            Store(data, static_cast<int32_t>(v.i));
            return true;
        case SQL_INT64:
            Store(data, v.i);
            return true;
        case SQL_FLOAT:
            Store(data, static_cast<float>(v.d));
            return true;
        case SQL_DOUBLE:
        case SQL_D_FLOAT:
            t.type = SQL_DOUBLE;
            Store(data, v.d);
            return true;
        case SQL_TYPE_DATE:
            Store(data, static_cast<ISC_DATE>(v.i));
            return true;
        case SQL_TYPE_TIME:
            Store(data, static_cast<ISC_TIME>(v.i));
            return true;
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP ts{};
            ts.timestamp_date = v.ts.date;
            ts.timestamp_time = v.ts.time;
            Store(data, ts);
            return true;
        }
        case SQL_BOOLEAN:
            Store(data, static_cast<FB_BOOLEAN>(v.i != 0));
            return true;
        default:
            return false;
    }
}

}  // namespace

void FbParams::Describe(const FbApi& api, isc_stmt_handle* statement, const char* failure) {
    FbStatus status;
    api.isc_dsql_describe_bind(status, statement, SQLDA_VERSION1, da_.Get());
    if (status.Failed()) throw status.Error(api, failure);
    if (da_.Count() > da_.Capacity()) {
        da_.Reserve(da_.Count());
        api.isc_dsql_describe_bind(status, statement, SQLDA_VERSION1, da_.Get());
        if (status.Failed()) throw status.Error(api, failure);
    }
    const int count = da_.Count();
    described_.resize(count);
    params_.resize(count);
    for (int i = 0; i < count; ++i) {
        const XSQLVAR& var = da_.Var(i);
        Described& d = described_[i];
        d.type = static_cast<short>(var.sqltype & ~1);
        d.scale = var.sqlscale;
        d.subType = var.sqlsubtype;
        d.length = var.sqllen;
        d.kind = KindOf(d.type, d.scale, d.subType);
    }
}

void FbParams::Bind(int index, const dbx::Value& v) {
    XSQLVAR& var = da_.Var(index);
    Param& p = params_[index];
    p.blob = false;
    var.sqlind = &p.ind;
    if (v.isNull) {
        BindNull(index);
        return;
    }
    Target t = TargetFor(v, described_[index]);
    var.sqldata = Put(index, v, t);
    var.sqltype = static_cast<short>(t.type | 1);
    var.sqlsubtype = t.subType;
    var.sqlscale = t.scale;
    var.sqllen = static_cast<short>(t.length);
    p.ind = 0;
}

void FbParams::BindNull(int index) {
    XSQLVAR& var = da_.Var(index);
    const Described& d = described_[index];
    Param& p = params_[index];
    var.sqltype = static_cast<short>(d.type | 1);
    var.sqlscale = d.scale;
    var.sqlsubtype = d.subType;
    var.sqllen = d.length;
    if (p.bytes.size() < static_cast<size_t>(d.length) + 2) p.bytes.resize(d.length + 2);
    var.sqldata = p.bytes.data();
    p.ind = -1;
}

// Puts the value into the parameter's buffer in the type `t`, completing `t`'s length.
char* FbParams::Put(int index, const dbx::Value& v, Target& t) {
    Param& p = params_[index];
    switch (t.type) {
        case SQL_TEXT:
            return PutText(index, v.s, t);
        case SQL_VARYING:
            return PutVarying(index, v.s, t);
        case SQL_BLOB:
            // Written in the statement's transaction when it executes; its identity goes here.
            p.bytes.assign(v.s);
            p.blob = true;
            break;
        default:
            if (!PutFixed(p.fixed, v, t)) {
                throw dbx::DbxError(
                    "Unable to bind parameter " + std::to_string(index + 1) + ": unsupported type",
                    "", 0);
            }
            break;
    }
    t.length = StorageBytes(t.type, 0);
    return p.fixed;
}

void FbParams::CheckTextLength(int index, std::string_view text) const {
    if (text.size() <= static_cast<size_t>(kMaxText)) return;
    throw dbx::DbxError("Unable to bind parameter " + std::to_string(index + 1) +
                            ": text longer than " + std::to_string(kMaxText) + " bytes",
                        "", 0);
}

// CHAR: the bytes, padded with blanks to the parameter's length (a CHAR value read with Trim
// Char goes back as it is stored); a longer value goes whole, for the server to refuse.
char* FbParams::PutText(int index, std::string_view text, Target& t) {
    CheckTextLength(index, text);
    std::string& bytes = params_[index].bytes;
    bytes.assign(text);
    if (bytes.size() < static_cast<size_t>(t.length)) bytes.append(t.length - bytes.size(), ' ');
    t.length = static_cast<int>(bytes.size());
    if (t.length == 0) bytes.push_back(' ');  // a buffer to point at
    return bytes.data();
}

// VARCHAR: the length, then the bytes.
char* FbParams::PutVarying(int index, std::string_view text, Target& t) {
    CheckTextLength(index, text);
    const auto n = static_cast<uint16_t>(text.size());
    // At least the described length: a value that fits then goes in the message the statement
    // was prepared with, which the server takes without a conversion.
    const Described& d = described_[index];
    const int described = d.type == SQL_VARYING ? d.length : 0;
    t.length = std::max<int>({t.length, n, 1, described});
    std::string& bytes = params_[index].bytes;
    bytes.resize(static_cast<size_t>(t.length) + 2);
    Store(bytes.data(), n);
    std::memcpy(bytes.data() + 2, text.data(), n);
    return bytes.data();
}

void FbParams::CreateBlobs(const FbApi& api, isc_db_handle* db, isc_tr_handle* tx) {
    for (Param& p : params_) {
        if (!p.blob || p.ind < 0) continue;
        FbStatus status;
        isc_blob_handle blob = 0;
        ISC_QUAD id{};
        api.isc_create_blob2(status, db, tx, &blob, &id, 0, nullptr);
        if (status.Failed()) throw status.Error(api, "Unable to write blob");
        for (size_t done = 0; done < p.bytes.size();) {
            const auto n =
                static_cast<unsigned short>(std::min<size_t>(p.bytes.size() - done, 32768));
            api.isc_put_segment(status, &blob, n, p.bytes.data() + done);
            if (status.Failed()) {
                dbx::DbxError error = status.Error(api, "Unable to write blob");
                FbStatus ignored;
                api.isc_cancel_blob(ignored, &blob);
                throw error;
            }
            done += n;
        }
        api.isc_close_blob(status, &blob);
        if (status.Failed()) throw status.Error(api, "Unable to write blob");
        Store(p.fixed, id);
    }
}

}  // namespace dbxfb
