// Network pictures of the PDF output: fetched from allowed addresses only,
// failures left out so the mapping shows its grey box.
#include "pdf_test_support.h"

#include "pdf_export/pdf_images.h"
#include "support/fake_service.h"

#include <QBuffer>
#include <QTest>
#include <gtest/gtest.h>

using namespace pdf_test;

TEST(PdfImageFetch, FetchesAllowedAddressesAndLeavesFailuresOut) {
  FakeService service;
  ASSERT_TRUE(service.listen());
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(60, 40, QImage::Format_RGB32).save(&buffer, "PNG");
  }
  service.script("/pic.png", {FakeService::Fault::none, 200, png});
  service.script("/gone.png", {FakeService::Fault::none, 404, {}});
  service.script("/cut.png", {FakeService::Fault::cutBody, 200, png});
  const QString ok = service.url() + "/pic.png", gone = service.url() + "/gone.png", cut = service.url() + "/cut.png";
  // This address stands for those that are not allowed; it must end as a missing entry, like a
  // failed answer.
  const QString plainHttp = QStringLiteral("http://example.com/pic.png");

  pdf_images::ImageFetcher fetcher;
  std::optional<pdf_images::FetchedImages> fetched;
  // Five addresses go in and one entry comes out: ok is listed twice but keyed and requested once,
  // and the other three leave no entry rather than an empty picture.
  fetcher.fetch({ok, gone, cut, plainHttp, ok}, [&](pdf_images::FetchedImages images) { fetched = images; });
  // The result arrives through the callback, so the wait keeps the event loop running until it has
  // come, for 30 seconds at most.
  ASSERT_TRUE(QTest::qWaitFor([&] { return fetched.has_value(); }, 30000));
  EXPECT_EQ((*fetched)->keys(), QStringList{ok});
  EXPECT_EQ(service.requestsTo("/pic.png").size(), 1);  // each address once

  PdfMappingContext c = context();
  c.images = *fetched;
  const PdfElementPtr shown = pdf_mapping::docNodeToComponentShow(c, image("{Link}/" + ok, "a::120x80"), 862.86, 482);
  EXPECT_EQ(shown->kind(), "image");
  // Half the stored width of 120 gives 60, and the natural ratio of 60 to 40 makes that 40 high.
  EXPECT_EQ(shown->height(), 40);
  for (const QString &failed : {gone, cut, plainHttp})
    EXPECT_EQ(pdf_mapping::docNodeToComponentShow(c, image("{Link}/" + failed, "a"), 862.86, 482)->text(),
              pdf_mapping::kUnreadablePicture);
}
