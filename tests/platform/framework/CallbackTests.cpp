// Where and how the framework calls sources: on its own queues, one callback
// of a source at a time, with no lock held that the source's own calls into
// the framework need, and the source's answer handed back to the harness.
#include <thread>

#include "FrameworkTestSupport.h"
#include "Waits.h"

namespace fwtest {
namespace {

TEST_F(FrameworkTest, HarnessCallsReturnTheSourcesAnswers) {
  auto client = harness->newClient("A");
  // The harness addresses streams by their framework object, so each stream call below is passed
  // this one.
  const auto& source = harness->sourceStream();
  EXPECT_EQ(harness->providerAvailableProperties(),
            mac::CMIOExtensionPropertySet{mac::CMIOExtensionPropertyProviderName});
  EXPECT_EQ(harness->providerProperties({mac::CMIOExtensionPropertyProviderName})->name(), "Fake Provider");
  EXPECT_EQ(harness->deviceAvailableProperties(), mac::CMIOExtensionPropertySet{mac::CMIOExtensionPropertyDeviceModel});
  EXPECT_EQ(harness->deviceProperties({mac::CMIOExtensionPropertyDeviceModel})->model(), "Fake Model");
  EXPECT_EQ(harness->streamFormats(source).size(), 1u);
  EXPECT_EQ(harness->streamAvailableProperties(source),
            mac::CMIOExtensionPropertySet{mac::CMIOExtensionPropertyStreamActiveFormatIndex});
  EXPECT_EQ(harness->streamProperties(source, {mac::CMIOExtensionPropertyStreamActiveFormatIndex})->activeFormatIndex(),
            0);

  // The accepting round comes first, then the refusing one. Both set a refusal error on the
  // source, so the error check below also shows that an accepted call leaves the caller's slot
  // empty.
  for (bool answer : {true, false}) {
    SCOPED_TRACE(answer);
    world->providerSource->answer = answer;
    world->deviceSource->answer = answer;
    world->source->answer = answer;
    world->source->refusal = mac::NSError::errorWithDomain("test.source", 3);
    auto properties = mac::CMIOExtensionStreamProperties::initWithDictionary({});
    std::shared_ptr<mac::NSError> error;
    EXPECT_EQ(harness->setStreamProperties(source, properties, &error), answer);
    EXPECT_EQ(error != nullptr, !answer) << "the source's error reaches the caller's slot";
    // A null slot means that the caller does not want the error; the answer has to be the same
    // without it.
    EXPECT_TRUE(harness->setStreamProperties(source, properties, nullptr) == answer);
    EXPECT_EQ(harness->setProviderProperties(mac::CMIOExtensionProviderProperties::initWithDictionary({})), answer);
    EXPECT_EQ(harness->setDeviceProperties(mac::CMIOExtensionDeviceProperties::initWithDictionary({})), answer);
    EXPECT_EQ(harness->connectClient(client), answer);
    EXPECT_EQ(harness->authorize(source, client), answer);
  }
  EXPECT_EQ(world->source->lastAuthorizedClient(), client);
  harness->disconnectClient(client);
  EXPECT_EQ(world->providerSource->log.count("disconnectClient"), 1u);
}

TEST_F(FrameworkTest, CallsOnMissingObjectsAnswerNothing) {
  // A second harness with no provider of its own, so its calls have no source to reach.
  standin::ExtensionHarness idle;
  auto client = idle.newClient("A");
  mac::CMIOExtensionProvider::stopServiceWithProvider(world->provider);
  EXPECT_EQ(idle.provider(), nullptr);
  // The form of "no answer" follows the return type: an empty set, a null pointer, false or zero.
  EXPECT_TRUE(idle.providerAvailableProperties().empty());
  EXPECT_EQ(idle.deviceProperties({}), nullptr);
  EXPECT_FALSE(idle.connectClient(client));
  EXPECT_FALSE(idle.start(nullptr, client));
  EXPECT_FALSE(idle.authorize(world->source->stream, nullptr));
  EXPECT_EQ(idle.consumeRequestCount(), 0u);
}

TEST_F(FrameworkTest, CallbacksOfOneSourceNeverOverlap) {
  const auto& source = harness->sourceStream();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The loop variable is captured by value because it changes while the threads are starting;
    // the rest is shared by reference and outlives them through the joins below.
    threads.emplace_back([&, t] {
      auto client = harness->newClient("client " + std::to_string(t));
      for (int i = 0; i < 25; ++i) {
        // Each pass mixes stream, provider and device callbacks, so four threads press on all
        // three sources at once.
        harness->authorize(source, client);
        harness->start(source, client);
        harness->streamProperties(source, {});
        harness->stop(source, client);
        harness->providerProperties({});
        harness->deviceProperties({});
      }
    });
  }
  for (auto& thread : threads) {
    thread.join();
  }
  // Four threads with 25 passes each give 100 starts, so a client's start reaches the source even
  // while other clients are streaming.
  EXPECT_EQ(world->source->log.count("start"), 100u);
  EXPECT_TRUE(world->source->log.violations().empty());
  EXPECT_TRUE(world->providerSource->log.violations().empty());
  EXPECT_TRUE(world->deviceSource->log.violations().empty());
}

// Runs a step over and over on a thread of its own until stopped or gone.
class Pump {
 public:
  // The step is moved into the thread's own closure, so the caller's function object need not live
  // on. Whatever the step captures by reference must still outlive the pump.
  explicit Pump(std::function<void()> step)
      : thread_([this, step = std::move(step)] {
          while (running_) {
            step();
            std::this_thread::sleep_for(1ms);
          }
        }) {}
  // Destroying a std::thread that is still joinable ends the process, so leaving the scope early
  // through a failed assertion has to join too.
  ~Pump() { stop(); }
  Pump(const Pump&) = delete;
  Pump& operator=(const Pump&) = delete;
  // Waits for a step in progress to finish. A repeated call finds nothing to join, which lets the
  // destructor follow an explicit stop. It must not be called from inside the step, since a thread
  // cannot join itself.
  void stop() {
    running_ = false;
    if (thread_.joinable()) {
      thread_.join();
    }
  }

 private:
  // Declared before the thread because members are initialised in this order, and the new thread
  // reads the flag at once.
  std::atomic<bool> running_{true};
  std::thread thread_;
};

// Consumes as the extension's sink does: each completion hops onto the sink's
// queue, is forwarded through an output queue to the source stream, announced,
// and the next buffer is asked for.
class LoopingConsumer : public std::enable_shared_from_this<LoopingConsumer> {
 public:
  // The sink and the source stream are kept as references, so both must outlive the consumer and
  // its queued blocks.
  LoopingConsumer(FakeStreamSource& sink, mac::CMIOExtensionStream& sourceStream, dispatch_queue_t output)
      : sink_(sink), sourceStream_(sourceStream), output_(std::move(output)) {}

  // On the sink's queue, inside its start.
  void begin(std::shared_ptr<mac::CMIOExtensionClient> client) {
    // A new number makes completions of earlier sessions stale. The first begin gives 1, end gives
    // 2 and the next begin gives 3, so a late completion carrying 1 matches neither.
    ++session_;
    consume(std::move(client), session_);
  }
  void end() { ++session_; }  // on the sink's queue, inside its stop
  int forwarded() const { return forwarded_; }

 private:
  void consume(std::shared_ptr<mac::CMIOExtensionClient> client, uint64_t session) {
    InsideFrameworkCall inside;
    // The handler holds the consumer weakly, so a request that is still waiting does not keep it
    // alive.
    sink_.stream->consumeSampleBufferFromClient(
        client, [weak = weak_from_this(), client, session](CMSampleBufferRef sample, uint64_t sequenceNumber, uint32_t,
                                                           bool, std::shared_ptr<mac::NSError> error) {
          auto self = weak.lock();
          // Nothing has been retained yet, so returning here leaves no reference behind.
          if (!self) {
            return;
          }
          // The sample is only lent for the length of the handler, and the block below runs later,
          // so it needs a reference of its own.
          if (sample != nullptr) {
            CFRetain(sample);
          }
          // Asynchronous so that the framework's thread does not wait for the sink's queue. The
          // session number may be read only on that queue, which is why the comparison is inside
          // the block.
          dispatch_async(self->sink_.queue, [self, client, session, sample, sequenceNumber, error] {
            if (sample != nullptr) {
              // A sample from an ended session is not forwarded, yet it is still announced and
              // released below.
              if (session == self->session_) {
                // Waiting for the output queue keeps the captures by reference valid and finishes
                // the send before the frame is counted.
                dispatch_sync(self->output_, [&] {
                  InsideFrameworkCall sending;
                  self->sourceStream_.sendSampleBuffer(sample, 0, sequenceNumber);
                });
                ++self->forwarded_;
              }
              InsideFrameworkCall notifying;
              self->sink_.stream->notifyScheduledOutputChanged(
                  std::make_shared<mac::CMIOExtensionScheduledOutput>(sequenceNumber, 1));
              // Balances the retain in the handler, whether or not the sample was forwarded.
              CFRelease(sample);
            }
            // An empty answer without an error asks again, so the loop keeps polling while nothing
            // is queued. An error or a changed session ends it.
            if (session == self->session_ && !error) {
              self->consume(client, session);
            }
          });
        });
  }

  FakeStreamSource& sink_;
  mac::CMIOExtensionStream& sourceStream_;
  dispatch_queue_t output_;
  uint64_t session_ = 0;  // on the sink's queue only
  // Raised on the sink's queue and read from the test's thread, hence atomic.
  std::atomic<int> forwarded_{0};
};

TEST_F(FrameworkTest, TheExtensionsDispatchChainsNeverDeadlock) {
  auto output = dispatch_queue_create("fake.output", DISPATCH_QUEUE_SERIAL);
  auto consumer = std::make_shared<LoopingConsumer>(*world->sink, *world->source->stream, output);
  auto producer = harness->newClient("producer");
  auto reader = harness->newClient("reader");
  // The consumer takes the client authorized last, so each round has to authorize the producer
  // before starting the sink.
  world->sink->onStart = [&] { consumer->begin(world->sink->lastAuthorizedClient()); };
  world->sink->onStop = [&] { consumer->end(); };
  // Black frames: the source's own queue, then the output queue, then a send.
  auto black = Sample::make();
  // The pump goes from the source's queue to the output queue while the consumer goes from the
  // sink's queue to the same output queue. The two paths meet there, and neither waits for the
  // other's first queue.
  Pump pump([&] {
    dispatch_sync(world->source->queue, [&] {
      dispatch_sync(output, [&] {
        InsideFrameworkCall inside;
        world->source->stream->sendSampleBuffer(black.get(), 0, 0);
      });
    });
  });

  std::vector<Sample> frames;
  ASSERT_TRUE(harness->start(harness->sourceStream(), reader));
  // The consumer's count is not reset between rounds, so the target grows with it: 4, 8 and so on
  // up to 20.
  int expected = 0;
  for (int round = 0; round < 5; ++round) {
    ASSERT_TRUE(harness->authorize(harness->sinkStream(), producer));
    ASSERT_TRUE(harness->start(harness->sinkStream(), producer));
    for (int i = 0; i < 4; ++i) {
      // Keeping every sample until the end also keeps its address unique, which the comparison by
      // pointer below relies on.
      frames.push_back(Sample::make(i));
      harness->queueSinkSample(producer, frames.back().get());
    }
    expected += 4;
    // Stopping the sink changes the session and would drop frames still on their way, so all four
    // must have been forwarded first.
    ASSERT_TRUE(testwaits::eventually("the consumer forwarded every frame",
                                      [&] { return consumer->forwarded() >= expected; }, kWait))
        << "round " << round;
    ASSERT_TRUE(harness->stop(harness->sinkStream(), producer));
    // The reader restarts while the pump is still sending, but with no producer frame left to
    // forward.
    ASSERT_TRUE(harness->stop(harness->sourceStream(), reader));
    ASSERT_TRUE(harness->start(harness->sourceStream(), reader));
  }
  // The pump goes first; otherwise it would keep adding frames while the harness settles.
  pump.stop();
  harness->settle();

  size_t producerFrames = 0;
  // How many black frames arrive depends on timing, so they are left out and only the producer's
  // are counted.
  for (const auto& received : harness->received(reader)) {
    producerFrames += received.sample != black.get() ? 1 : 0;
  }
  EXPECT_EQ(producerFrames, frames.size());
  // One announcement belongs to each sample; empty completions announce nothing.
  EXPECT_EQ(harness->scheduledOutputs().size(), frames.size());
  EXPECT_TRUE(world->source->log.violations().empty());
  EXPECT_TRUE(world->sink->log.violations().empty());
  // Let the consumer's last hops finish before the samples go.
  dispatch_sync(world->sink->queue, [] {});
  // The harness goes while the consumer, queue and samples are still alive, and the second drain
  // lets blocks queued on the sink in the meantime run before those locals are destroyed.
  harness.reset();
  dispatch_sync(world->sink->queue, [] {});
}

}  // namespace
}  // namespace fwtest
