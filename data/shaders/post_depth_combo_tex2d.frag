// Post chain depth of field: mixes the sharp scene with its blurred copy by how far
// each pixel lies from the focal depth (eye distance, from the scene's depth
// texture); u_pureBlur raises the blur everywhere.
#version 330 core

uniform sampler2D u_textureSampler;      // sharp scene
uniform sampler2D u_depthTextureSampler; // the scene's depth
uniform sampler2D u_blurTextureSampler;  // blurred scene
uniform float u_znear;
uniform float u_zfar;
uniform float u_focalDepth;
uniform float u_pureBlur;

in vec4 v_color;
in vec2 v_textureUV;

out vec4 fragColor;

const float kFocusRange = 0.35; // share of the depth range over which focus fades out

void main()
{
    float depth = texture(u_depthTextureSampler, v_textureUV).r * 2.0 - 1.0;
    float range = max(u_zfar - u_znear, 1e-3);
    float eyeDistance = 2.0 * u_znear * u_zfar / (u_zfar + u_znear - depth * range);
    float defocus = clamp(abs(eyeDistance - u_focalDepth) / (range * kFocusRange), 0.0, 1.0);
    float amount = clamp(max(defocus, u_pureBlur), 0.0, 1.0);
    vec4 sharp = texture(u_textureSampler, v_textureUV);
    vec4 blurred = texture(u_blurTextureSampler, v_textureUV);
    fragColor = mix(sharp, blurred, amount) * v_color;
}
