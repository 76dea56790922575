// Kerberos and the plugin mechanism: the security token is a GSS-API context token for the
// server's principal, and the server's answer in SECCHKRM completes the mutual authentication.
#include <gssapi/gssapi.h>
#include <gssapi/gssapi_krb5.h>

#include "platform/drda/failure.h"
#include "platform/drda/fields.h"
#include "platform/drda/security.h"
#include "platform/text.h"

namespace zn8::drda {
namespace {

// Runs the client's side of a GSS-API exchange. The constructor imports the server's name,
// writeCheck makes the first token and puts it in the request as SECTKN, and takeCheck feeds the
// server's answer into the same context. Both go through step, which keeps the context handle and
// the completion flag from one call to the next, so writeCheck has to run before takeCheck. Errors
// that GSS-API reports are thrown as a Failure with the status texts in it.
constexpr std::string_view gssFailed = "15";  // PROCESSING FAILURE
constexpr std::string_view defaultService = "drda@";
constexpr OM_uint32 wanted = GSS_C_MUTUAL_FLAG | GSS_C_INTEG_FLAG;

// The texts of one status code, of either kind.
String statusText(OM_uint32 code, int kind, gss_OID mechanism) {
  String text;
  OM_uint32 context = 0;
  // One code can carry several messages. Each call returns one and moves `context` on; zero means
  // that was the last.
  do {
    OM_uint32 minor = 0;
    gss_buffer_desc piece{};
    if (gss_display_status(&minor, code, kind, mechanism, &context, &piece) != GSS_S_COMPLETE) {
      break;
    }
    if (!text.empty()) text += "; ";
    text.append(static_cast<const char*>(piece.value), piece.length);
    gss_release_buffer(&minor, &piece);
  } while (context != 0);
  return text;
}

[[noreturn]] void gssFailure(std::string_view what, OM_uint32 major, OM_uint32 minor,
                             gss_OID mechanism) {
  String reason =
      concat("PROCESSING FAILURE: ", what, ": ", statusText(major, GSS_C_GSS_CODE, GSS_C_NO_OID));
  // A minor code has meaning only within its mechanism, so its text is asked for with the
  // mechanism's OID.
  if (minor != 0) reason.append(" (").append(statusText(minor, GSS_C_MECH_CODE, mechanism)) += ')';
  throw Failure(securityRefused, {gssFailed, reason});
}

class GssMechanism final : public SecurityMechanism {
 public:
  GssMechanism(Mechanism mechanism, const ConnectParameters& parameters)
      : SecurityMechanism(mechanism),
        mechanismOid_(mechanism == Mechanism::Kerberos ? gss_mech_krb5 : GSS_C_NO_OID) {
    const bool named = !parameters.targetPrincipal.empty();
    // Without a configured principal the name is host-based: host "db1" gives "drda@db1", and the
    // name type passed below changes with it.
    String target =
        named ? String(parameters.targetPrincipal) : concat(defaultService, parameters.host);
    gss_buffer_desc text{target.size(), target.data()};
    OM_uint32 minor = 0;
    const OM_uint32 major = gss_import_name(
        &minor, &text, named ? GSS_KRB5_NT_PRINCIPAL_NAME : GSS_C_NT_HOSTBASED_SERVICE, &target_);
    if (GSS_ERROR(major))
      gssFailure("the server's principal " + target, major, minor, mechanismOid_);
  }

  ~GssMechanism() override {
    OM_uint32 minor = 0;
    if (context_ != GSS_C_NO_CONTEXT) gss_delete_sec_context(&minor, &context_, GSS_C_NO_BUFFER);
    if (target_ != GSS_C_NO_NAME) gss_release_name(&minor, &target_);
  }

  void writeCheck(RequestWriter& writer, const Login&) override {
    Bytes token = step({});
    if (token.empty()) damaged("GSS-API gave no first token");
    writer.bytesParameter(SECTKN, token);
  }

  void takeCheck(ByteView reply) override {
    // The context can be complete after the first token; step has then already checked the mutual
    // flag, and the reply isn't read.
    if (complete_) return;
    const auto answer = findParameter(reply, SECTKN);
    if (!answer) {
      throw Failure(securityRefused,
                    {gssFailed, "PROCESSING FAILURE: the server did not prove who it is"});
    }
    step(*answer);
    if (!complete_) damaged("the server's security token did not complete the context");
  }

 private:
  // Empty input starts the context and passes no buffer; later input continues the one in
  // context_.
  Bytes step(ByteView input) {
    gss_buffer_desc in{input.size(), const_cast<uint8_t*>(input.data())};
    gss_buffer_desc out{};
    OM_uint32 minor = 0;
    OM_uint32 granted = 0;
    const OM_uint32 major =
        gss_init_sec_context(&minor, GSS_C_NO_CREDENTIAL, &context_, target_, mechanismOid_, wanted,
                             0, GSS_C_NO_CHANNEL_BINDINGS, input.empty() ? GSS_C_NO_BUFFER : &in,
                             nullptr, &out, &granted, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(out.value);
    // The token is copied and GSS-API's buffer released before the status is checked, so that a
    // throw doesn't leak it.
    Bytes token(bytes, bytes + out.length);
    OM_uint32 ignored = 0;
    gss_release_buffer(&ignored, &out);
    if (GSS_ERROR(major)) gssFailure("Kerberos", major, minor, mechanismOid_);
    complete_ = major == GSS_S_COMPLETE;
    // The flags in `wanted` are only a request. What the context really has is in `granted`, which
    // is final once the context is complete.
    if (complete_ && (granted & GSS_C_MUTUAL_FLAG) == 0) {
      throw Failure(securityRefused,
                    {gssFailed, "PROCESSING FAILURE: the server did not prove who it is"});
    }
    return token;
  }

  gss_OID mechanismOid_;
  gss_name_t target_ = GSS_C_NO_NAME;
  gss_ctx_id_t context_ = GSS_C_NO_CONTEXT;
  bool complete_ = false;
};

}  // namespace

Owned<SecurityMechanism> gssMechanism(Mechanism mechanism, const ConnectParameters& parameters) {
  return make<GssMechanism>(mechanism, parameters);
}

}  // namespace zn8::drda
