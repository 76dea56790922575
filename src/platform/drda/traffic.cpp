// The communication-trace reports of each connect, send and receive.
#include "platform/drda/traffic.h"

namespace zn8::drda {
namespace {

// Reports the beginning of an operation and its end, which is a failure unless it was completed.
class Operation {
 public:
  Operation(const zn8UCinterface& uci, Traffic::Kind kind, size_t bytes, Traffic::Seconds limit,
            bool outsideCli)
      : uci_(uci), traffic_{kind, Traffic::Begins, bytes, limit, outsideCli} {
    if (uci_.onTraffic == nullptr) return;
    uci_.onTraffic(uci_, traffic_);
    traffic_.stage = Traffic::Failed;
    start_ = Waiter::Clock::now();
  }
  Operation(const Operation&) = delete;
  ~Operation() {
    if (uci_.onTraffic == nullptr) return;
    traffic_.time = Waiter::Clock::now() - start_;
    uci_.onTraffic(uci_, traffic_);
  }

  void complete(size_t bytes) {
    traffic_.stage = Traffic::Completed;
    traffic_.bytes = bytes;
  }

 private:
  const zn8UCinterface& uci_;
  Traffic traffic_;
  Waiter::Clock::time_point start_;
};

class ObservedTransport final : public Transport {
 public:
  ObservedTransport(const zn8UCinterface& uci, Owned<Transport> inner, bool outsideCli)
      : uci_(uci), inner_(std::move(inner)), outsideCli_(outsideCli) {}

  // Without a trace, straight through.
  void send(ByteView bytes) override {
    if (uci_.onTraffic == nullptr) return inner_->send(bytes);
    Operation operation(uci_, Traffic::Send, bytes.size(), {}, outsideCli_);
    inner_->send(bytes);
    operation.complete(bytes.size());
  }

  size_t receiveSome(ByteSpan buffer) override { return receiveAhead(buffer, {}); }

  void ensureOpen() override { inner_->ensureOpen(); }

  size_t receiveAhead(ByteSpan buffer, ByteSpan after) override {
    if (uci_.onTraffic == nullptr) return inner_->receiveAhead(buffer, after);
    Operation operation(uci_, Traffic::Receive, 0, uci_.receiveTimeout, outsideCli_);
    const size_t count = inner_->receiveAhead(buffer, after);
    operation.complete(count);
    return count;
  }

  Owned<Transport> release() override { return std::move(inner_); }
  Transport* carried() override { return inner_.get(); }
  void waitWith(const Waiter& waiter) override { inner_->waitWith(waiter); }
  bool quiet() const override { return inner_->quiet(); }
  String peerAddress() const override { return inner_->peerAddress(); }

 private:
  const zn8UCinterface& uci_;
  Owned<Transport> inner_;
  const bool outsideCli_;
};

}  // namespace

Owned<Transport> connectTransport(const zn8UCinterface& uci, const ConnectParameters& parameters,
                                  const Waiter& waiter, bool outsideCli) {
  Operation operation(uci, Traffic::Connect, 0, parameters.connectTimeout, outsideCli);
  Owned<Transport> transport = openSocket(parameters, waiter);
  if (parameters.tls) transport = startTls(std::move(transport), parameters);
  operation.complete(0);
  return transport;
}

Owned<Transport> observe(const zn8UCinterface& uci, Owned<Transport> transport, bool outsideCli) {
  return make<ObservedTransport>(uci, std::move(transport), outsideCli);
}

Owned<Transport> openTransport(const zn8UCinterface& uci, const ConnectParameters& parameters,
                               const Waiter& waiter, bool outsideCli) {
  return observe(uci, connectTransport(uci, parameters, waiter, outsideCli), outsideCli);
}

}  // namespace zn8::drda
