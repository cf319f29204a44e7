// Configure-time check: does this OpenCV decode QR codes, or only find them?
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <string>

int main() {
    cv::Mat code;
    cv::QRCodeEncoder::create()->encode("kestrune", code);
    cv::Mat big;
    cv::resize(code, big, cv::Size(), 8, 8, cv::INTER_NEAREST);
    cv::Mat padded;
    cv::copyMakeBorder(big, padded, 40, 40, 40, 40, cv::BORDER_CONSTANT, cv::Scalar(255));
    cv::Mat bgr;
    cv::cvtColor(padded, bgr, cv::COLOR_GRAY2BGR);
    const std::string text = cv::QRCodeDetector().detectAndDecode(bgr);
    return text == "kestrune" ? 0 : 1;
}
