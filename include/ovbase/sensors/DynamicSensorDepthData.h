#pragma once

#include "ovbase/foundation/OvbMatrix4.h"
#include "ovbase/sensors/OvmDynamicSensorInternal.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ovbase {

/// The distance to a reference scene for every direction seen from the sensor: an equirectangular grid whose row 0
/// looks straight up and whose column 0 is azimuth 0. Stored in ".dsdp" files.
class OVBASE_API OvmDynamicSensorInternal::DynamicSensorDepthData {
public:
    class OVBASE_API HeaderData {
    public:
        HeaderData() = default;
        HeaderData(std::uint32_t width, std::uint32_t height, double rangeMin, double rangeMax,
                   const OvbMatrix4& instanceMatrix, std::uint32_t dilateLevel, bool calculatedInnerProduct,
                   std::uint32_t sourceElement);
        virtual ~HeaderData() = default;
        HeaderData(const HeaderData&) = default;
        HeaderData& operator=(const HeaderData&) = default;

        static constexpr std::uint32_t kVersion = 3;

        std::uint32_t GetResolutionWidth() const { return m_width; }
        void SetResolutionWidth(std::uint32_t width) { m_width = width; }
        std::uint32_t GetResolutionHeight() const { return m_height; }
        void SetResolutionHeight(std::uint32_t height) { m_height = height; }
        /// mm.
        double GetRangeMin() const { return m_rangeMin; }
        void SetRangeMin(double range) { m_rangeMin = range; }
        /// Cells beyond it hold no reference.
        double GetRangeMax() const { return m_rangeMax; }
        void SetRangeMax(double range) { m_rangeMax = range; }
        const OvbMatrix4& GetInstanceMatrix() const { return m_instanceMatrix; }
        void SetInstanceMatrix(const OvbMatrix4& matrix) { m_instanceMatrix = matrix; }
        std::uint32_t GetDilateLevel() const { return m_dilateLevel; }
        void SetDilateLevel(std::uint32_t level) { m_dilateLevel = level; }
        bool IsCalculatedInnerProduct() const { return m_calculatedInnerProduct; }
        void SetCalculatedInnerProduct(bool on) { m_calculatedInnerProduct = on; }
        /// Bit 0: made from a point cloud; bit 1: from a reference model.
        void SetSourceElement(std::uint32_t bits) { m_sourceElement = bits; }
        bool IsPointCloudUsedAsSourceElement() const { return (m_sourceElement & 1u) != 0; }
        bool IsRefModelUsedAsSourceElement() const { return (m_sourceElement & 2u) != 0; }

        bool ReadHeader(const std::wstring& path);
        /// The cell of a direction (radians); directions past a pole fold over it. 0 for an empty grid or NaN.
        std::uint64_t CalcDepthDataIndex(double azimuth, double elevation) const;

    private:
        friend class DynamicSensorDepthData;
        std::uint32_t m_width = 0;
        std::uint32_t m_height = 0;
        double m_rangeMin = 0.0;
        double m_rangeMax = 0.0;
        OvbMatrix4 m_instanceMatrix;
        std::uint32_t m_dilateLevel = 0;
        bool m_calculatedInnerProduct = false;
        std::uint32_t m_sourceElement = 0;
    };

    DynamicSensorDepthData() = default;
    DynamicSensorDepthData(std::uint32_t width, std::uint32_t height, double rangeMin, double rangeMax,
                           const OvbMatrix4& instanceMatrix, std::uint32_t dilateLevel, bool calculatedInnerProduct,
                           std::uint32_t sourceElement);
    virtual ~DynamicSensorDepthData() = default;
    DynamicSensorDepthData(const DynamicSensorDepthData&) = default;
    DynamicSensorDepthData& operator=(const DynamicSensorDepthData&) = default;

    const HeaderData& GetHeaderData() const { return m_header; }
    HeaderData& ModifyHeaderData() { return m_header; }
    /// mm, one a cell.
    const std::vector<double>& GetDepthArray() const { return m_depth; }
    std::vector<double>& ModifyDepthDataArray() { return m_depth; }
    const std::vector<double>& GetInnerProductArray() const { return m_innerProducts; }
    std::vector<double>& ModifyInnerProductDataArray() { return m_innerProducts; }

    /// The arrays have one entry a cell.
    bool VerifyCorrectData() const;
    bool IsReady() const { return VerifyCorrectData() && !m_depth.empty(); }
    /// Not ready afterwards; the arrays stay.
    void InvalidateDepthData();

    /// Writes version 3. Creates nothing unless the arrays fit the header.
    bool WriteData(const std::wstring& path) const;
    /// Reads versions 1 to 3.
    bool ReadData(const std::wstring& path);

private:
    HeaderData m_header;
    std::vector<double> m_depth;
    std::vector<double> m_innerProducts;
};

} // namespace ovbase
