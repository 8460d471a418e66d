#include "net/move_destination.h"

#include <gtest/gtest.h>

#include <optional>

#include "frame/uids.h"
#include "net/association.h"
#include "net/single_request.h"
#include "support/host.h"
#include "support/network.h"

namespace halvane::test {
namespace {

class MoveDestination : public testing::Test {
protected:
    void TearDown() override { CloseMoveDestination(); }

    SmartPtr<CAssociationSocketOut> Connect() const {
        const auto contexts = Make<CPresCxtList>();
        contexts->AddAbstractSyntax(uid::SecondaryCaptureImageStorage);
        auto association = Make<CAssociationSocketOut>();
        association->Open({Loopback, port_, "ARCHIVE", "HALVANE"}, contexts);
        return association;
    }

    static std::uint16_t Store(CAssociationSocketOut& association, std::uint16_t originator) {
        const auto image = Make<CMessage>();
        image->AddString(tag::SOPClassUID, uid::SecondaryCaptureImageStorage);
        image->AddString(tag::SOPInstanceUID, "1.2.3");
        DimseMessage request = MakeStoreRequest(image);
        request.command->AddUS(tag::MoveOriginatorMessageID, originator);
        association.SendRequest(request, uid::SecondaryCaptureImageStorage);
        return association.ReceiveReply().Status();
    }

    long Verify() const { return Echo(Loopback, port_, "ARCHIVE", "HALVANE"); }

    const std::uint16_t port_ = static_cast<std::uint16_t>(FreePort());
};

TEST_F(MoveDestination, AnImageGoesToTheMoveThatCausedItAndIsRefusedWhenThereIsNone) {
    const PendingMove first(port_, 11);
    const PendingMove second(port_, 12);
    const auto counts = [&] {
        return std::pair(first.Images()->Items().GetSize(), second.Images()->Items().GetSize());
    };
    const auto archive = Connect();

    EXPECT_EQ(Store(*archive, 12), status::Success);
    EXPECT_EQ(Store(*archive, 13), status::OutOfResources);
    EXPECT_EQ(counts(), std::pair(0L, 1L));

    EXPECT_EQ(Store(*archive, 0), status::Success);
    EXPECT_EQ(counts(), std::pair(1L, 2L));

    const ScopedSetting ignore("IgnoreMessageID", 1L, 0L);
    EXPECT_EQ(Store(*archive, 13), status::Success);
    EXPECT_EQ(counts(), std::pair(2L, 3L));
}

TEST_F(MoveDestination, ThePortAnswersWithoutAHostUntilItsLastMoveEndsAndALateImageIsRefused) {
    std::optional<PendingMove> first(std::in_place, port_, 11);
    std::optional<PendingMove> second(std::in_place, port_, 12);
    const auto archive = Connect();

    first.reset();
    EXPECT_EQ(Verify(), status::Success);
    second.reset();
    // Turned away with a reset by the port, which listens until the archive's association has ended.
    EXPECT_EQ(ErrorOf([&] { Verify(); }), Error::SocketDisconnected);
    EXPECT_EQ(Store(*archive, 12), status::OutOfResources);

    CloseMoveDestination();
    EXPECT_NE(ErrorOf([&] { Store(*archive, 12); }), NoError);
}

TEST_F(MoveDestination, APortThatWasTakenIsTriedAgainByTheNextMove) {
    std::unique_ptr<Listener> other = Listener::Open(port_, 0);
    std::optional<PendingMove> refused(std::in_place, port_, 11);
    EXPECT_FALSE(refused->IsListening());

    other.reset();
    const PendingMove next(port_, 12);
    refused.reset();
    EXPECT_TRUE(next.IsListening());
    EXPECT_EQ(Verify(), status::Success);
}

}  // namespace
}  // namespace halvane::test
