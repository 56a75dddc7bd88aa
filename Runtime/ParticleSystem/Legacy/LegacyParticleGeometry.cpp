#include "Runtime/ParticleSystem/Legacy/LegacyParticleGeometry.h"

#include "Runtime/Core/Math/Matrix3x3.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
Vector3f Column(const Matrix4x4f& m, int column)
{
    return Vector3f(m.Get(0, column), m.Get(1, column), m.Get(2, column));
}

Vector3f RotateByQuaternion(const Quaternionf& q, const Vector3f& v)
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    return m.MultiplyVector3(v);
}

float Depth(const Matrix4x4f& v, const Vector3f& w)
{
    return v.Get(2, 0) * w.x + v.Get(2, 1) * w.y + v.Get(2, 2) * w.z + v.Get(2, 3);
}

void WriteQuad(LegacyParticleVertex* out, const Vector3f corners[4], const Vector3f& normal, const uint8_t color[4],
               bool swapRedBlue, const Rectf& uv)
{
    const float us[4] = {uv.x, uv.x + uv.width, uv.x + uv.width, uv.x};
    const float vs[4] = {uv.y + uv.height, uv.y + uv.height, uv.y, uv.y};
    for (int i = 0; i < 4; ++i)
    {
        LegacyParticleVertex& v = out[i];
        v.position = corners[i];
        v.normal = normal;
        v.color[0] = swapRedBlue ? color[2] : color[0];
        v.color[1] = color[1];
        v.color[2] = swapRedBlue ? color[0] : color[2];
        v.color[3] = color[3];
        v.uv[0] = us[i];
        v.uv[1] = vs[i];
    }
}
} // namespace

bool GenerateLegacyParticleUVTiles(int& xTile, int& yTile, dynamic_array<Rectf>& tiles)
{
    xTile = std::max(xTile, 1);
    yTile = std::max(yTile, 1);
    tiles.clear();
    const int64_t n = int64_t(xTile) * int64_t(yTile);
    if (n == 1)
        return true;
    if (n > kMaxLegacyParticleTiles)
        return false;
    tiles.resize_uninitialized(size_t(n));
    const float width = 1.0f / float(xTile);
    const float height = 1.0f / float(yTile);
    for (int64_t i = 0; i < n; ++i)
        tiles[size_t(i)] = Rectf(float(i % xTile) / float(xTile),
                                 1.0f - height - float(i / xTile) / float(yTile), width, height);
    return true;
}

int GenerateLegacyParticleGeometry(const LegacyParticleRenderData& data, const LegacyParticle* particles, int count,
                                   const Rectf* tiles, int tileCount, bool swapRedBlue, LegacyParticleVertex* out)
{
    if (particles == nullptr || count <= 0 || out == nullptr)
        return 0;
    Matrix4x4f identity;
    identity.SetIdentity();
    const Matrix4x4f& m = data.useWorldSpace ? identity : data.particleToWorld;
    const Matrix4x4f& v = data.worldToCamera;
    Matrix4x4f c;
    if (!InvertMatrix4x4Full(v, c))
        c.SetIdentity();
    const Vector3f right = Column(c, 0), up = Column(c, 1), back = Column(c, 2);
    Matrix4x4f mv = v;
    mv *= m;
    const int mode = data.stretchMode;

    Vector3f a1(0, 0, 0), a2(0, 0, 0);
    if (mode == 4)
    {
        a1 = Column(m, 0);
        a2 = Column(m, 2);
    }
    else if (mode == 5)
    {
        a2 = Column(m, 1);
        const Vector3f forward = m.MultiplyVector3(RotateByQuaternion(data.cameraRotation, Vector3f(0, 0, 1)));
        const Vector3f side = Cross(a2, forward);
        const float length = Magnitude(side);
        a1 = length > 0.00001f ? side / length : Vector3f(0, 0, 0);
    }

    // Sorted billboards: farthest (most negative camera depth) first.
    dynamic_array<LegacyParticle> sorted(kMemTempAlloc);
    if (mode == 2)
    {
        // Keys of a few particles stay on the stack (below 2000 bytes).
        struct Key
        {
            float first;
            int second;
        };
        constexpr int kStackKeys = 249;
        Key stackKeys[kStackKeys];
        dynamic_array<Key> heapKeys(kMemTempAlloc);
        Key* keys = stackKeys;
        if (count > kStackKeys)
        {
            heapKeys.resize_uninitialized(size_t(count));
            keys = heapKeys.data();
        }
        for (int i = 0; i < count; ++i)
        {
            const Vector3f& p = particles[i].position;
            keys[i] = {mv.Get(2, 0) * p.x + mv.Get(2, 1) * p.y + mv.Get(2, 2) * p.z, i};
        }
        std::sort(keys, keys + count, [](const Key& l, const Key& r) { return l.first < r.first; });
        sorted.resize_uninitialized(size_t(count));
        for (int i = 0; i < count; ++i)
            sorted[size_t(i)] = particles[keys[i].second];
        particles = sorted.data();
    }

    const Rectf fullTexture(0.0f, 0.0f, 1.0f, 1.0f);
    int written = 0;
    for (int i = 0; i < count; ++i)
    {
        const LegacyParticle& p = particles[i];
        Rectf uv = fullTexture;
        if (tiles != nullptr && tileCount > 0)
        {
            float t = p.startEnergy != 0.0f ? p.energy / p.startEnergy : 0.0f;
            t = std::isnan(t) ? 0.0f : std::clamp(t, 0.0f, 1.0f);
            const int frame = std::max(int((1.0f - t) * float(data.totalFrames)), 0);
            uv = tiles[frame % tileCount];
        }
        Vector3f corners[4];
        if (mode == 1 || mode == 3)
        {
            const Vector3f rel = p.velocity - data.cameraVelocity * data.cameraVelocityScale;
            const float speed2 = SqrMagnitude(rel);
            const float k = speed2 > 0.00001f ? data.lengthScale * p.size / std::sqrt(speed2) + data.velocityScale : 0.0f;
            const Vector3f d = rel * k;
            const Vector3f p0 = mv.MultiplyPoint3(p.position);
            const Vector3f p1 = mv.MultiplyPoint3(mode == 1 ? p.position + d : p.position - d);
            const float h = std::min(p.size, p1.z * data.sizeScaleA + data.sizeScaleB) * 0.5f;
            float qx, qy;
            if (mode == 1)
            {
                float ex = p1.x - p0.x, ey = p1.y - p0.y;
                if (ex * ex + ey * ey < 0.00001f)
                {
                    ex = 1.0f;
                    ey = 0.0f;
                }
                const float e = std::sqrt(ex * ex + ey * ey);
                qx = -ey * h / e;
                qy = ex * h / e;
            }
            else
            {
                auto atLeast = [](float f) { return std::fabs(f) < 0.01f ? std::copysign(0.01f, f) : f; };
                const Vector3f a(atLeast(p0.x), atLeast(p0.y), atLeast(p0.z));
                const Vector3f cr = Cross(a, p0 - p1);
                const float length = std::sqrt(cr.x * cr.x + cr.y * cr.y);
                if (!(length > 0.0f))
                    continue;
                qx = h * cr.x / length;
                qy = h * cr.y / length;
            }
            corners[0] = c.MultiplyPoint3(Vector3f(p0.x + qx, p0.y + qy, p0.z));
            corners[1] = c.MultiplyPoint3(Vector3f(p1.x + qx, p1.y + qy, p1.z));
            corners[2] = c.MultiplyPoint3(Vector3f(p1.x - qx, p1.y - qy, p1.z));
            corners[3] = c.MultiplyPoint3(Vector3f(p0.x - qx, p0.y - qy, p0.z));
        }
        else if (mode == 4 || mode == 5)
        {
            const Vector3f w = m.MultiplyPoint3(p.position);
            Vector3f b1 = a1, b2 = a2;
            float depth = Depth(v, w);
            if (p.rotation == 0.0f)
                depth -= p.size * 0.70710677f;
            else
            {
                const float cs = std::cos(p.rotation), sn = std::sin(p.rotation);
                b1 = a1 * cs + a2 * sn;
                b2 = a2 * cs - a1 * sn;
            }
            const float h = std::min(p.size, depth * data.sizeScaleA + data.sizeScaleB) * 0.5f;
            corners[0] = w - b1 * h + b2 * h;
            corners[1] = w + b1 * h + b2 * h;
            corners[2] = w + b1 * h - b2 * h;
            corners[3] = w - b1 * h - b2 * h;
        }
        else
        {
            const Vector3f w = m.MultiplyPoint3(p.position);
            const float h = std::min(p.size, Depth(v, w) * data.sizeScaleA + data.sizeScaleB) * 0.5f;
            Vector3f r = right, u = up;
            if (p.rotation != 0.0f)
            {
                const float cs = std::cos(p.rotation), sn = std::sin(p.rotation);
                r = right * cs - up * sn;
                u = up * cs + right * sn;
            }
            corners[0] = w - r * h + u * h;
            corners[1] = w + r * h + u * h;
            corners[2] = w + r * h - u * h;
            corners[3] = w - r * h - u * h;
        }
        WriteQuad(out + 4 * written, corners, back, p.color, swapRedBlue, uv);
        ++written;
    }
    return written;
}
